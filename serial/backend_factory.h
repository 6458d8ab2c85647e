#pragma once

#include "serial/port_address.h"
#include "serial/port_backend.h"

#include <memory>

namespace korvex {

/// The backend a port leads to, not yet open: the device backend for a path, the simulated
/// board for `sim`, the network backend for rfc2217://.
std::unique_ptr<PortBackend> makeBackend(const PortAddress& portAddress);

} // namespace korvex
