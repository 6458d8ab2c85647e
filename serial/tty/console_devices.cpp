/*
 * Collects device numbers from the last blank-separated field of each line, after a fixed first
 * entry, 5:1, for /dev/console.
 */
#include "serial/tty/console_devices.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace korvex {

std::vector<dev_t> consoleDevices(const std::string& consolesFile) {
    std::vector<dev_t> devices{makedev(5, 1)};
    std::ifstream file(consolesFile);
    std::string line;
    while (std::getline(file, line)) {
        const auto start = line.find_last_of(" \t");
        std::istringstream number(line.substr(start == std::string::npos ? 0 : start + 1));
        unsigned major = 0;
        unsigned minor = 0;
        char colon = 0;
        // A line ending in " 4:64" adds makedev(4, 64); a field that does not begin in this form
        // is skipped.
        if (number >> major >> colon >> minor && colon == ':')
            devices.push_back(makedev(major, minor));
    }
    return devices;
}

} // namespace korvex
