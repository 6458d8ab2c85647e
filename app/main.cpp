// korvex: parses the command line, builds the port control from the port map and runs the
// program's windows.
#include "app/command_line.h"
#include "app/graphical_display.h"
#include "app/program.h"
#include "serial/port_control.h"

#include <QApplication>
#include <iostream>

int main(int argc, char** argv) {
    using namespace korvex;
    // Before QApplication, so that --help, --version and a bad argument need no display.
    const ParseResult<CommandLine> parsed =
        parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto status = finishCommandLine(parsed, std::cout, std::cerr))
        return *status;
    const CommandLine& commandLine = *parsed;
    // Without a display Qt would abort with a report about its platform plugins.
    if (!graphicalDisplayGiven(commandLine.qtOptions)) {
        std::cerr << noDisplayText();
        return 1;
    }
    if (const std::optional<std::string> unreachable =
            unreachableDisplayText(commandLine.qtOptions)) {
        std::cerr << *unreachable;
        return 1;
    }

    // QApplication sees the program name and Qt's own options only.
    std::vector<char*> qtArguments{argv[0]};
    std::vector<std::string> qtWords = commandLine.qtOptions;
    for (std::string& word : qtWords)
        qtArguments.push_back(word.data());
    qtArguments.push_back(nullptr);
    int qtArgumentCount = static_cast<int>(qtArguments.size()) - 1;
    QApplication app(qtArgumentCount, qtArguments.data());
    ProgramSetup setup;
    auto comInterface = std::make_unique<PortControl>(commandLine.ports);
    if (commandLine.reportGap)
        comInterface->setReportGap(*commandLine.reportGap);
    setup.comInterface = std::move(comInterface);
    setup.portAddresses = {portAddressText(commandLine.ports.port1),
                           portAddressText(commandLine.ports.port2)};
    setup.captureFile = commandLine.logFile.value_or(std::string());
    setup.eventsFile = commandLine.eventsFile.value_or(std::string());
    setup.pcapFile = commandLine.pcapFile.value_or(std::string());
    return runProgram(std::move(setup));
}
