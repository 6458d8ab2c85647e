// korvex: parses the command line, builds the port control from the port map and runs the
// program's windows.
#include "command_line.h"
#include "serial/port_control.h"
#include "ui/program.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace korvex;
    // Before QApplication, so that --help, --version and a bad argument need no display.
    const CommandLine commandLine =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* bad = std::get_if<BadArguments>(&commandLine)) {
        std::fprintf(stderr, "korvex: %s\n%s", bad->reason.c_str(), kUsage);
        return 2;
    }
    if (std::holds_alternative<ShowHelp>(commandLine)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(commandLine)) {
        std::puts("korvex " KORVEX_VERSION);
        return 0;
    }
    const auto& options = std::get<RunOptions>(commandLine);

    QApplication app(argc, argv);
    ProgramSetup setup;
    setup.comInterface = std::make_unique<PortControl>(options.ports);
    setup.portSpecs = {portSpecText(options.ports.port1), portSpecText(options.ports.port2)};
    setup.captureFile = options.captureFile;
    return runProgram(std::move(setup));
}
