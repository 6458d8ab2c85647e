#include "backend_factory.h"

#include "bus/port_failure.h"
#include "device_backend.h"
#include "sim_backend.h"

namespace korvex {

namespace {

/// Failure number of a kind of port this build cannot open.
constexpr std::int32_t kUnsupportedPort = 8010;

struct Maker {
    std::unique_ptr<PortBackend> operator()(const DevicePort& device) const {
        return std::make_unique<DeviceBackend>(device.path);
    }
    std::unique_ptr<PortBackend> operator()(const SimPort&) const {
        return std::make_unique<SimBackend>();
    }
    std::unique_ptr<PortBackend> operator()(const NetworkPort&) const {
        throw PortFailure(kUnsupportedPort, "RFC 2217 ports are not available in this build");
    }
};

} // namespace

std::unique_ptr<PortBackend> makeBackend(const PortSpec& spec) {
    return std::visit(Maker{}, spec);
}

} // namespace korvex
