// korvex-board-sim: the simulated interface board as an RFC 2217 serial port.

#include "bus/failure.h"
#include "bus/printable_text.h"
#include "serial/sim/replay_file.h"
#include "tools/korvex-board-sim/board_server.h"
#include "tools/korvex-board-sim/listen_address.h"
#include "tools/korvex-board-sim/scenario_file.h"
#include "tools/korvex-board-sim/stdin_reports.h"

#include "korvex/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace {

// The figures in this text are written out by hand. The 300 ms pause is kDefaultPause, the 64 KiB
// backlog is ReportLine::kBacklogLimit, and the 16 MiB file limit is kLongestScenarioFile, so a
// change to one of those constants has to be made here too.
constexpr char kDescription[] =
    "The simulated korvex interface board, served as a serial port over RFC 2217 (Telnet\n"
    "COM-PORT-OPTION), one client at a time.\n"
    "\n"
    "While a client is connected it sends the scenario's bus reports in a loop, without line\n"
    "ends, at the line's pace: one character every 1.04 ms (9600 baud 8N1), each character in\n"
    "a TCP segment of its own (--burst sends each report whole at once). When the client\n"
    "raises DTR it raises CTS a few ms later; the bytes written while CTS is high are the\n"
    "frame, printed on stdout as \"frame XX XX ...\" when DTR drops (which drops CTS). The\n"
    "CTS level goes to the client as NOTIFY-MODEMSTATE when the connection starts, at every\n"
    "change and when asked. Each line typed on stdin is sent as one report, without its line\n"
    "end.\n"
    "\n"
    "A client that does not take the reports has at most 64 KiB waiting for it; what does not\n"
    "fit is dropped, as a line drops what no one reads, and said once on stderr. A frame is\n"
    "cut at 1024 bytes, and that said once on stderr too. A second client is turned away\n"
    "with a one-line message (--kick-old: it replaces the first).\n"
    "\n"
    "Scenario file: one report a line, sent exactly as written; \"pause MS\" sets the quiet\n"
    "before the report below it (default 300 ms; with --burst at least 1 ms); lines starting\n"
    "with # and empty lines are skipped. It must be a regular file of at most 16 MiB.\n"
    "\n"
    "Connections and closes are told on stderr; the same line more than ten times a second\n"
    "comes out once a second with its count (\"client disconnected (repeated 1,843 times)\").\n"
    "\n"
    "--replay FILE plays a recording back instead (a capture file, an events file or a pcapng\n"
    "file of korvex's): 300 ms after the client connects the first report, then each report\n"
    "at its recorded time after the first (divided by --speed), at the line's pace; then the\n"
    "client is closed and the program ends, unless --loop plays it again and again, 300 ms\n"
    "apart, to this client and the next.\n"
    "\n"
    "Connect korvex with --port1 rfc2217://HOST:PORT.";

// One day in seconds, 24 * 3600. The help text of --idle-timeout repeats the number, while the
// error message prints the constant.
constexpr long kLongestIdleTimeout = 86400;
constexpr double kSlowestSpeed = 0.01;
constexpr double kFastestSpeed = 100;

/// A speed from kSlowestSpeed to kFastestSpeed; 0 when the text is not one.
double playSpeed(const std::string& text) {
    double speed = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), speed);
    // The range test is a negated "inside", not an "outside", because from_chars reads "nan" as a
    // number and every comparison with it is false: written this way, it is refused. 0 can stand
    // for failure since it lies below kSlowestSpeed.
    if (text.empty() || error != std::errc() || rest != text.data() + text.size() ||
        !(speed >= kSlowestSpeed && speed <= kFastestSpeed))
        return 0;
    return speed;
}

/// Whole seconds from 1 to kLongestIdleTimeout; 0 when the text is not one.
long idleSeconds(const std::string& text) {
    long seconds = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars stops at the first character it cannot use, so "5s" leaves rest short of the end
    // and is refused, as is "+5", where it reads nothing. 0 is free to mean failure because the
    // smallest value accepted is 1.
    if (text.empty() || error != std::errc() || rest != text.data() + text.size() || seconds < 1 ||
        seconds > kLongestIdleTimeout)
        return 0;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    // Comes first because arguments(), the server's sockets and the stdin notifier need the
    // application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvex-board-sim");
    QCoreApplication::setApplicationVersion(korvex::kVersionNumber);

    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption listenOption(
        "listen",
        "Listen on HOST:PORT (HOST an IP address), [IPV6]:PORT or PORT (host 127.0.0.1). "
        "Port 0 picks a free one. "
        "Default 127.0.0.1:2217. The address listened on is printed as "
        "\"listening on HOST:PORT\".",
        "HOST:PORT", "127.0.0.1:2217");
    const QCommandLineOption scenarioOption(
        "scenario", "Send the reports of FILE instead of the built-in scenario.", "FILE");
    const QCommandLineOption burstOption(
        "burst", "Send each report whole at once instead of at the line's pace.");
    const QCommandLineOption kickOldOption(
        "kick-old", "A new client replaces the connected one (which is closed) instead of "
                    "being turned away.");
    const QCommandLineOption idleTimeoutOption(
        "idle-timeout",
        "Close the client when it has sent nothing for S seconds (1 to 86400); the reports "
        "sent to it do not count. Default: no limit.",
        "S");
    const QCommandLineOption replayOption(
        "replay",
        "Play the recording FILE back (capture, events or pcapng file) instead of a "
        "scenario, then end.",
        "FILE");
    // The default value "1" lets playSpeed() run below whether or not the option was given.
    const QCommandLineOption speedOption(
        "speed", "Play the recording X times as fast (0.01 to 100; default 1).", "X", "1");
    const QCommandLineOption loopOption(
        "loop", "Play the recording again and again, and to every client, instead of ending.");
    parser.addOption(listenOption);
    parser.addOption(replayOption);
    parser.addOption(speedOption);
    parser.addOption(loopOption);
    parser.addOption(scenarioOption);
    parser.addOption(burstOption);
    parser.addOption(kickOldOption);
    parser.addOption(idleTimeoutOption);
    // Bad arguments end with status 2, as korvex's own do.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "korvex-board-sim: %s\n%s",
                     parser.errorText().toLocal8Bit().constData(),
                     parser.helpText().toLocal8Bit().constData());
        return 2;
    }
    // parse() only records the help and version options, unlike process(), so they are acted on
    // here. showHelp() and showVersion() end the program themselves. "help-all" is added by
    // addHelpOption() along with the option it returns, so it is asked for by name.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();

    const auto address = korvex::parseListenAddress(parser.value(listenOption).toStdString());
    // parseListenAddress() checks only the form, so "localhost:2217" gets past it. QHostAddress
    // looks up no names and becomes null for it, which the next test refuses. A failed parse gives
    // a null string and ends in the same message.
    const QHostAddress host(address ? QString::fromStdString(address->host) : QString());
    if (!address || host.isNull()) {
        std::fprintf(stderr,
                     "korvex-board-sim: bad --listen value \"%s\" (HOST:PORT with an IP "
                     "address, [IPV6]:PORT or PORT)\n",
                     parser.value(listenOption).toLocal8Bit().constData());
        return 2;
    }

    // Options are filled in and checked before a socket is opened, so a bad argument ends the
    // program without a listening port having appeared.
    korvex::BoardServer::Options options;
    if (parser.isSet(burstOption))
        options.pace = korvex::BoardDriver::Pacing::Burst;
    options.kickOld = parser.isSet(kickOldOption);
    if (parser.isSet(idleTimeoutOption)) {
        const long seconds = idleSeconds(parser.value(idleTimeoutOption).toStdString());
        // 0 is idleSeconds()'s mark for bad text, which is why "0" typed by the user is refused as
        // well and cannot be used to mean "no limit".
        if (seconds == 0) {
            std::fprintf(stderr,
                         "korvex-board-sim: bad --idle-timeout value \"%s\" (whole seconds "
                         "from 1 to %ld)\n",
                         parser.value(idleTimeoutOption).toLocal8Bit().constData(),
                         kLongestIdleTimeout);
            return 2;
        }
        options.idleTimeout = std::chrono::seconds(seconds);
    }

    if (parser.isSet(replayOption) && parser.isSet(scenarioOption)) {
        std::fprintf(stderr, "korvex-board-sim: --replay and --scenario exclude each other\n");
        return 2;
    }
    // Asks isSet() and not the value, since --speed has a default and its value would look given
    // every time.
    if ((parser.isSet(speedOption) || parser.isSet(loopOption)) && !parser.isSet(replayOption)) {
        std::fprintf(stderr, "korvex-board-sim: --speed and --loop need --replay\n");
        return 2;
    }
    const double speed = playSpeed(parser.value(speedOption).toStdString());
    if (speed == 0) {
        std::fprintf(
            stderr, "korvex-board-sim: bad --speed value \"%s\" (a number from %g to %g)\n",
            parser.value(speedOption).toLocal8Bit().constData(), kSlowestSpeed, kFastestSpeed);
        return 2;
    }

    // Stands unless --replay or --scenario replaces it below.
    korvex::Scenario scenario = korvex::builtInScenario();
    if (parser.isSet(replayOption)) {
        try {
            // The speed is applied while the recording is read, so the scenario that comes back
            // needs no further scaling here.
            scenario = korvex::readReplayFile(parser.value(replayOption).toStdString(), speed);
        } catch (const korvex::Failure& failure) {
            std::fprintf(stderr, "korvex-board-sim: cannot play %s: %s (%d)\n",
                         korvex::printableText(parser.value(replayOption).toStdString()).c_str(),
                         failure.description().c_str(), failure.number());
            return 2;
        }
        // Without --loop the recording runs once, and the played callback leaves the event loop
        // with status 0, which exec() then returns from main(). With --loop neither option is set
        // and the program goes on running.
        if (!parser.isSet(loopOption)) {
            options.repeat = korvex::BoardModel::Repeat::Once;
            options.played = [] {
                QCoreApplication::exit(0);
            };
        }
    } else if (parser.isSet(scenarioOption)) {
        // The file is opened by path, in the local 8-bit encoding. shownPath is for the messages
        // alone and must not be used to open anything.
        const std::string path = parser.value(scenarioOption).toLocal8Bit().toStdString();
        const std::string shownPath = korvex::printableText(path);
        std::string text;
        try {
            text = korvex::readScenarioFile(path);
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "korvex-board-sim: cannot read %s: %s\n", shownPath.c_str(),
                         error.what());
            return 2;
        }
        try {
            scenario = korvex::parseScenario(text);
        } catch (const std::invalid_argument& error) {
            std::fprintf(stderr, "korvex-board-sim: %s: %s\n", shownPath.c_str(), error.what());
            return 2;
        }
    }
    // Done after the scenario is chosen, so that the built-in one, a file and a recording are all
    // covered. A pause of 0 becomes 1 ms, and longer ones stay as they are.
    if (options.pace == korvex::BoardDriver::Pacing::Burst)
        scenario = korvex::withBurstPauses(std::move(scenario));

    korvex::BoardServer server(std::move(scenario), options, stdout);
    std::string error;
    // Status 1 here tells a port that could not be opened from a bad argument, which ends with 2.
    if (!server.listen(QHostAddress(QString::fromStdString(address->host)), address->port, error)) {
        std::fprintf(stderr, "korvex-board-sim: cannot listen on %s:%u: %s\n",
                     address->host.c_str(), address->port, error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", server.endpoint().c_str());
    // stdout is fully buffered when it is a pipe. Without the flush, a program that started this
    // one and waits for the line to learn the port would not see it yet.
    std::fflush(stdout);

    // Declared after the server, so it is destroyed first: the callback holds a reference to the
    // server. Lines arrive from the event loop and therefore only once exec() runs.
    korvex::StdinReports reports([&server](std::string_view report) { server.sendReport(report); });
    return app.exec();
}
