// The same reports, fed at a 9600 baud UART's pace on a pseudo-terminal each, to the real
// window (under a real X server, --log-file and --events) and to the real korvex-record
// (--log-file and --events, one port): both write the same capture and events lines, and
// those are, stamps aside, exactly the lines below; the recorder's stdout lines too.
#include "tests/support/main_window_shown.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {
namespace {

using namespace std::string_literals;

constexpr std::size_t kStampLength = 23;

/// Reports with a fixed row and without, control bytes and bytes 80h-FFh.
const std::vector<std::string> kReports{
    "08 52 06", "30 80 09", "30 06 09", "\x01\x1b[2J\\ \x7f"s, "\x80\x9b\xa0\xe9\xff z"s, "08 0A",
};

// The lines each program writes for kReports, each stamp written as S.
const std::vector<std::string> kCaptureLines{
    "S 08 52 06",
    "S Received a Quarter",
    "S 30 80 09",
    "S Received a One Dollar Bill - ($1)",
    "S 30 06 09",
    R"(S \x01\x1B[2J\\ \x7F)",
    R"(S \x80\x9B\xA0\xE9\xFF z)",
    "S 08 0A",
    "S Changer busy - Code (08 0A)",
};

const std::vector<std::string> kEventLines{
    R"({"time":"S","port":1,"direction":"received","raw":"08 52 06","device":"changer",)"
    R"("items":[{"kind":"coin_deposited","text":"coin type 2 (0.25, assumed) deposited, routed )"
    R"(to its tube; 6 coins in its tube","coin_type":2,"routing":"tube","tube_count":6,)"
    R"("value":"0.25","value_assumed":true}],"totals":[{"currency":null,"source":"assumed )"
    R"(values","secure":"0.25"}],"message":"Received a Quarter"})",
    R"({"time":"S","port":1,"direction":"received","raw":"30 80 09","device":"validator",)"
    R"("items":[{"kind":"bill","text":"bill type 0 (1.00, assumed) stacked","bill_type":0,)"
    R"("routing":"stacked","value":"1.00","value_assumed":true},{"kind":"validator_status",)"
    R"("text":"validator disabled","code":9}],"totals":[{"currency":null,"source":"assumed )"
    R"x(values","secure":"1.25"}],"message":"Received a One Dollar Bill - ($1)"})x",
    R"({"time":"S","port":1,"direction":"received","raw":"30 06 09","device":"validator",)"
    R"("items":[{"kind":"validator_status","text":"validator was reset","code":6},)"
    R"({"kind":"validator_status","text":"validator disabled","code":9}],"message":null})",
    R"({"time":"S","port":1,"direction":"received","raw":"\u0001\u001B[2J\\ \u007F",)"
    R"("device":"unknown","items":[{"kind":"unrecognised","text":"not a bus report"}],)"
    R"("message":null})",
    "{\"time\":\"S\",\"port\":1,\"direction\":\"received\",\"raw\":\"\xC2\x80\xC2\x9B\xC2\xA0"
    "\xC3\xA9\xC3\xBF z\",\"device\":\"unknown\",\"items\":[{\"kind\":\"unrecognised\","
    "\"text\":\"not a bus report\"}],\"message\":null}",
    R"({"time":"S","port":1,"direction":"received","raw":"08 0A","device":"changer",)"
    R"("items":[{"kind":"changer_status","text":"changer busy","code":10}],)"
    R"x("message":"Changer busy - Code (08 0A)"})x",
};

// The recorder's stdout: the bytes as the windows show them (control pictures, C1 controls
// as \xHH, the rest Latin-1, in UTF-8), then the explanation.
const std::vector<std::string> kHumanLines{
    "S port 1  08 52 06  coin changer: coin type 2 (0.25, assumed) deposited, routed to its "
    "tube; 6 coins in its tube",
    "S port 1  30 80 09  bill validator: bill type 0 (1.00, assumed) stacked; validator disabled",
    "S port 1  30 06 09  bill validator: validator was reset; validator disabled",
    "S port 1  \u2401\u241B[2J\\ \u2421  not a bus report",
    "S port 1  \\x80\\x9B\u00A0\u00E9\u00FF z  not a bus report",
    "S port 1  08 0A  coin changer: changer busy",
};

std::string readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

/// The lines of `text`, each without its line end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// Whether `text` starts with a stamp, "YYYY-MM-DDTHH:MM:SS.mmm".
bool startsWithStamp(std::string_view text) {
    constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd.ddd";
    if (text.size() < kForm.size())
        return false;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kForm[i] == 'd' ? !digit : text[i] != kForm[i])
            return false;
    }
    return true;
}

/// `lines` with the stamp that starts each (capture, stdout) written as S; a line without
/// one is kept as it is, so that it shows in the comparison.
std::vector<std::string> maskedStarts(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        if (startsWithStamp(line))
            line.replace(0, kStampLength, "S");
    }
    return lines;
}

/// `lines` with the stamp of each event ({"time":"STAMP",...) written as S.
std::vector<std::string> maskedEvents(std::vector<std::string> lines) {
    constexpr std::string_view kStart = R"({"time":")";
    for (std::string& line : lines) {
        if (line.rfind(kStart, 0) == 0 &&
            startsWithStamp(std::string_view(line).substr(kStart.size())))
            line.replace(kStart.size(), kStampLength, "S");
    }
    return lines;
}

std::vector<PacedWriter::Report> pacedReports() {
    std::vector<PacedWriter::Report> paced;
    for (const std::string& report : kReports)
        paced.push_back({std::chrono::milliseconds(40), report});
    return paced;
}

/// Whether the events file at `path` holds as many lines as there are reports.
bool allEvents(const QString& path) {
    return linesOf(readAll(path)).size() >= kReports.size();
}

/// What one program is fed on and writes to: a pseudo-terminal of its own, and NAME.log
/// and NAME.jsonl in `dir`.
struct Fed {
    Fed(const QTemporaryDir& dir, const QString& name)
        : capture(dir.filePath(name + QStringLiteral(".log")))
        , events(dir.filePath(name + QStringLiteral(".jsonl"))) {
        pty.closeSlave();
    }
    QString port() const { return QString::fromStdString(pty.path()); }
    QStringList fileOptions() const {
        return {QStringLiteral("--log-file"), capture, QStringLiteral("--events"), events};
    }

    Pty pty;
    QString capture;
    QString events;
};

TEST(SameReportsTest, TheWindowAndTheRecorderWriteTheSameLines) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server (run-with-xvfb)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fed windowSide(dir, QStringLiteral("window"));
    Fed recorderSide(dir, QStringLiteral("recorder"));
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(QStringLiteral(KORVEX_BINARY),
                 QStringList{QStringLiteral("--port1"), windowSide.port(),
                             QStringLiteral("--port2"), QStringLiteral("sim")} +
                     windowSide.fileOptions());
    QProcess recorder;
    recorder.start(QStringLiteral(KORVEX_RECORD),
                   QStringList{QStringLiteral("--port"), recorderSide.port()} +
                       recorderSide.fileOptions());
    ASSERT_TRUE(window.waitForStarted(5000));
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // The window's port 1 is open once the main window is on screen; the recorder says which
    // ports it records once they are open.
    ASSERT_TRUE(waitUntil(mainWindowShown, 15000));
    QByteArray recorderErr;
    ASSERT_TRUE(waitUntil(
        [&] {
            recorder.waitForReadyRead(10);
            recorderErr += recorder.readAllStandardError();
            return recorderErr.contains("recording port 1");
        },
        15000))
        << recorderErr.toStdString();

    PacedWriter toWindow(windowSide.pty, pacedReports());
    PacedWriter toRecorder(recorderSide.pty, pacedReports());
    ASSERT_TRUE(waitUntil([&] { return toWindow.done() && toRecorder.done(); }, 10000));
    ASSERT_TRUE(waitUntil(
        [&] { return allEvents(windowSide.events) && allEvents(recorderSide.events); }, 10000))
        << "window:\n"
        << readAll(windowSide.events) << "recorder:\n"
        << readAll(recorderSide.events);
    window.kill();
    window.waitForFinished(5000);
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(5000));
    const std::string recorderOut = recorder.readAllStandardOutput().toStdString();

    const std::vector<std::string> windowCaptureLines =
        maskedStarts(linesOf(readAll(windowSide.capture)));
    EXPECT_EQ(windowCaptureLines, maskedStarts(linesOf(readAll(recorderSide.capture))));
    EXPECT_EQ(windowCaptureLines, kCaptureLines);
    const std::vector<std::string> windowEventLines =
        maskedEvents(linesOf(readAll(windowSide.events)));
    EXPECT_EQ(windowEventLines, maskedEvents(linesOf(readAll(recorderSide.events))));
    EXPECT_EQ(windowEventLines, kEventLines);
    EXPECT_EQ(maskedStarts(linesOf(recorderOut)), kHumanLines);
}

} // namespace
} // namespace korvex::test
