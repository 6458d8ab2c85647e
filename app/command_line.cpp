#include "command_line.h"

namespace korvex {

const char* const kUsage =
    "usage: korvex [--port1 PORT] [--port2 PORT] [--log-file FILE] [--help] [--version]\n"
    "PORT: a device path, rfc2217://HOST:PORT or sim\n";

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    RunOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help")
            return ShowHelp{};
        if (argument == "--version")
            return ShowVersion{};
        if (argument != "--port1" && argument != "--port2" && argument != "--log-file")
            return BadArguments{"unknown argument " + argument};
        if (i + 1 == arguments.size())
            return BadArguments{argument + " needs a value"};
        const std::string& value = arguments[++i];
        if (argument == "--log-file") {
            if (value.empty())
                return BadArguments{"--log-file needs a file name"};
            options.captureFile = value;
            continue;
        }
        PortSpecParse parsed = parsePortSpec(value);
        if (!parsed.spec)
            return BadArguments{argument + ": " + parsed.error};
        (argument == "--port1" ? options.ports.port1 : options.ports.port2) = *parsed.spec;
    }
    return options;
}

} // namespace korvex
