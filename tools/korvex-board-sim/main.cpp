// korvex-board-sim: the simulated interface board as an RFC 2217 serial port.

#include "board_server.h"
#include "listen_address.h"
#include "scenario_file.h"
#include "stdin_reports.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr char kDescription[] =
    "The simulated korvex interface board, served as a serial port over RFC 2217 (Telnet\n"
    "COM-PORT-OPTION), one client at a time.\n"
    "\n"
    "While a client is connected it sends the scenario's bus reports in a loop, one report\n"
    "per chunk, without line ends. When the client raises DTR it raises CTS a few ms later;\n"
    "the bytes written while CTS is high are the frame, printed on stdout as\n"
    "\"frame XX XX ...\" when DTR drops (which drops CTS). Each line typed on stdin is sent\n"
    "as one report, without its line end.\n"
    "\n"
    "Scenario file: one report a line, sent exactly as written; \"pause MS\" sets the quiet\n"
    "before the report below it (default 300 ms); lines starting with # and empty lines are\n"
    "skipped.\n"
    "\n"
    "Connect korvex with --port1 rfc2217://HOST:PORT.";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvex-board-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption listenOption(
        "listen",
        "Listen on HOST:PORT (HOST an IP address), [IPV6]:PORT or PORT (host 127.0.0.1). "
        "Port 0 picks a free one. "
        "Default 127.0.0.1:2217. The address listened on is printed as "
        "\"listening on HOST:PORT\".",
        "HOST:PORT", "127.0.0.1:2217");
    const QCommandLineOption scenarioOption(
        "scenario", "Send the reports of FILE instead of the built-in scenario.", "FILE");
    parser.addOption(listenOption);
    parser.addOption(scenarioOption);
    // Bad arguments end with status 2, as korvex's own do.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "korvex-board-sim: %s\n%s",
                     parser.errorText().toLocal8Bit().constData(),
                     parser.helpText().toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);

    const auto address = korvex::parseListenAddress(parser.value(listenOption).toStdString());
    const QHostAddress host(address ? QString::fromStdString(address->host) : QString());
    if (!address || host.isNull()) {
        std::fprintf(stderr,
                     "korvex-board-sim: bad --listen value \"%s\" (HOST:PORT with an IP "
                     "address, [IPV6]:PORT or PORT)\n",
                     parser.value(listenOption).toLocal8Bit().constData());
        return 2;
    }

    korvex::Scenario scenario = korvex::builtInScenario();
    if (parser.isSet(scenarioOption)) {
        QFile file(parser.value(scenarioOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "korvex-board-sim: cannot read %s: %s\n",
                         file.fileName().toLocal8Bit().constData(),
                         file.errorString().toLocal8Bit().constData());
            return 2;
        }
        const QByteArray text = file.readAll();
        try {
            scenario = korvex::parseScenario(std::string_view(text.constData(), text.size()));
        } catch (const std::invalid_argument& error) {
            std::fprintf(stderr, "korvex-board-sim: %s: %s\n",
                         file.fileName().toLocal8Bit().constData(), error.what());
            return 2;
        }
    }

    korvex::BoardServer server(std::move(scenario), stdout);
    std::string error;
    if (!server.listen(QHostAddress(QString::fromStdString(address->host)), address->port, error)) {
        std::fprintf(stderr, "korvex-board-sim: cannot listen on %s:%u: %s\n",
                     address->host.c_str(), address->port, error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", server.endpoint().c_str());
    std::fflush(stdout);

    korvex::StdinReports reports([&server](std::string_view report) { server.sendReport(report); });
    return app.exec();
}
