#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvex {

/// The device numbers of the active system consoles: those listed in `consolesFile` (the
/// format of /proc/consoles, each line ending in MAJOR:MINOR) and /dev/console itself. A file
/// that cannot be read adds nothing.
std::vector<dev_t> consoleDevices(const std::string& consolesFile);

} // namespace korvex
