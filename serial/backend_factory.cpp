/*
 * Turns a parsed port address into the matching backend, choosing by the type the address holds.
 */
#include "serial/backend_factory.h"

#include "serial/rfc2217/network_backend.h"
#include "serial/sim/sim_backend.h"
#include "serial/tty/device_backend.h"

namespace korvex {

namespace {

/// Makes the backend each kind of port leads to.
struct BackendOfPort {
    std::unique_ptr<PortBackend> operator()(const DevicePort& device) const {
        return std::make_unique<DeviceBackend>(device.path);
    }
    std::unique_ptr<PortBackend> operator()(const SimPort& sim) const {
        // An empty replay selects the default constructor, so SimBackend is not handed an empty
        // one.
        if (!sim.replay.empty())
            return std::make_unique<SimBackend>(sim.replay);
        return std::make_unique<SimBackend>();
    }
    std::unique_ptr<PortBackend> operator()(const NetworkPort& network) const {
        return std::make_unique<NetworkBackend>(network.host, network.port);
    }
};

} // namespace

std::unique_ptr<PortBackend> makeBackend(const PortAddress& portAddress) {
    // An address type that no overload accepts fails to compile here.
    return std::visit(BackendOfPort{}, portAddress);
}

} // namespace korvex
