#pragma once

#include "bus/port_failure.h"

#include <string_view>

namespace korvex {

/// The PortFailure for an OS error: the errno value and its strerror text, followed by
/// ": detail" when a detail is given. Every errno the serial backends meet becomes a failure
/// here.
PortFailure systemFailure(int errnoValue, std::string_view detail = {});

} // namespace korvex
