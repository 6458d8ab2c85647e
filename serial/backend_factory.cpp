#include "backend_factory.h"

#include "device_backend.h"
#include "network_backend.h"
#include "sim_backend.h"

namespace korvex {

namespace {

struct Maker {
    std::unique_ptr<PortBackend> operator()(const DevicePort& device) const {
        return std::make_unique<DeviceBackend>(device.path);
    }
    std::unique_ptr<PortBackend> operator()(const SimPort&) const {
        return std::make_unique<SimBackend>();
    }
    std::unique_ptr<PortBackend> operator()(const NetworkPort& network) const {
        return std::make_unique<NetworkBackend>(network.host, network.port);
    }
};

} // namespace

std::unique_ptr<PortBackend> makeBackend(const PortSpec& portSpec) {
    return std::visit(Maker{}, portSpec);
}

} // namespace korvex
