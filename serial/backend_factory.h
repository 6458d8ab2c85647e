#pragma once

#include "port_backend.h"
#include "port_spec.h"

#include <memory>

namespace korvex {

/// The backend a port leads to, not yet open: the device backend for a path, the simulated
/// board for `sim`, the network backend for rfc2217://.
std::unique_ptr<PortBackend> makeBackend(const PortSpec& portSpec);

} // namespace korvex
