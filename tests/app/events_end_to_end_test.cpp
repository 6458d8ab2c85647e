// The real program under a real X server with --events and --log-file, port 1 a
// pseudo-terminal fed at a 9600 baud UART's pace, reports 40 ms apart as a busy bus gives them.
// Every report becomes one event line with its items, and the capture file keeps the fixed
// decoder's lines exactly.
#include "bus/capture_format.h"
#include "tests/support/main_window_shown.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace korvex::test {
namespace {

/// One report, what the fixed decoder logs for it (empty: nothing), and what the event line
/// must say.
struct Report {
    // The report as hex text, in the form in which it is sent, captured and repeated in the event
    // line's raw field.
    const char* raw;
    const char* message;
    const char* device;
    // One kind for each expected item, in the order of the items in the event line.
    std::vector<const char*> kinds;
};

// The number of items does not follow from the number of bytes: "30 06 09" gives two states and
// "08 02 04 07" three, while "08 50 00" is a single coin. The last row's raw text must differ from
// all the others, because the test waits for it as the sign that everything has been handled.
const std::vector<Report> kReports{
    {"08 50 00", "Received a Nickel, Warning Nickel Tube Low", "changer", {"coin_deposited"}},
    {"30 06 09", "", "validator", {"validator_status", "validator_status"}},
    {"08 02 04 07", "", "changer", {"changer_status", "changer_status", "changer_status"}},
    {"08 42 15", "Received a Quarter, Quarter Tube Full", "changer", {"coin_deposited"}},
    {"30 80 09", "Received a One Dollar Bill - ($1)", "validator", {"bill", "validator_status"}},
    {"08 0A", "Changer busy - Code (08 0A)", "changer", {"changer_status"}},
    {"08 03", "No credit- Code (08 03)", "changer", {"changer_status"}},
    {"30 90", "", "validator", {"bill"}},
    {"60 00", "", "cashless2", {"unrecognised"}},
};

// A file that does not exist yet gives an empty list, so the wait below can poll before the
// program has written anything.
QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

/// The capture file's lines as bytes.
QList<QByteArray> capturedLines(const QString& path) {
    // Takes the time stamps off, since they differ from run to run, and keeps only the recorded
    // bytes.
    QList<QByteArray> lines;
    for (const QByteArray& line : fileLines(path)) {
        const auto record = parseCaptureLine(line.toStdString());
        // A line that cannot be parsed stays in the list as a marker, so the comparison fails on
        // it rather than passing over it.
        lines << (record ? QByteArray::fromStdString(record->bytes) : QByteArray("<unparsed>"));
    }
    return lines;
}

TEST(EventsEndToEndTest, EveryReportsItemsInTheEventsFileAndTheCaptureUnchanged) {
    // Without a display the program could not show its window, so the test fails here with a clear
    // reason instead of after the long wait.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server (run-with-xvfb)";
    Pty pty;
    pty.closeSlave();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("capture.log"));
    const QString events = dir.filePath(QStringLiteral("events.jsonl"));

    QProcess korvex;
    // The program's own output appears in the test's output, which helps when it refuses to start.
    korvex.setProcessChannelMode(QProcess::ForwardedChannels);
    // The binary's path is compiled in through a macro. Port 2 is given as sim so that only the
    // pseudo-terminal feeds the test and no serial device is opened.
    korvex.start(QStringLiteral(KORVEX_BINARY),
                 {QStringLiteral("--port1"), QString::fromStdString(pty.path()),
                  QStringLiteral("--port2"), QStringLiteral("sim"), QStringLiteral("--log-file"),
                  capture, QStringLiteral("--events"), events});
    ASSERT_TRUE(korvex.waitForStarted(5000));
    // Port 1 is open once the main window is on screen.
    ASSERT_TRUE(waitUntil(mainWindowShown, 15000));

    // Nine reports at 40 ms come to about 360 ms plus the bytes' own time, well inside the ten
    // seconds allowed below.
    std::vector<PacedWriter::Report> paced;
    for (const Report& report : kReports)
        paced.push_back({std::chrono::milliseconds(40), report.raw});
    PacedWriter writer(pty, std::move(paced));
    ASSERT_TRUE(waitUntil([&] { return writer.done(); }, 10000));
    const QByteArray last = kReports.back().raw;
    // A finished writer only means that the bytes have been handed over. The program may still be
    // reading them, so the test also waits for the last report's event line.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<QByteArray> lines = fileLines(events);
            return !lines.isEmpty() && lines.back().contains("\"raw\":\"" + last + "\"");
        },
        10000))
        << "events:\n"
        << fileLines(events).join('\n').toStdString() << "\ncapture:\n"
        << capturedLines(capture).join('\n').toStdString();
    // On Unix this ends the process without letting it flush or tidy up. What is checked below is
    // therefore what had reached the files while the program ran.
    korvex.kill();
    korvex.waitForFinished(5000);

    // The capture file holds each report's raw line, then the fixed message where there is one.
    QList<QByteArray> expectedCapture;
    // Nine raw lines and five messages make fourteen lines in all. A report without a message,
    // such as "30 90", adds its raw line alone.
    for (const Report& report : kReports) {
        expectedCapture << report.raw;
        if (*report.message)
            expectedCapture << report.message;
    }
    EXPECT_EQ(capturedLines(capture), expectedCapture);

    const QList<QByteArray> lines = fileLines(events);
    // Fatal, because the loop uses the row number to index the lines.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(kReports.size()));
    for (std::size_t i = 0; i < kReports.size(); ++i) {
        const Report& report = kReports[i];
        SCOPED_TRACE(report.raw);
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(lines[qsizetype(i)], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[qsizetype(i)].toStdString();
        EXPECT_EQ(object["port"].toInt(), 1);
        EXPECT_EQ(object["direction"].toString(), QStringLiteral("received"));
        EXPECT_EQ(object["raw"].toString(), QString::fromLatin1(report.raw));
        EXPECT_EQ(object["device"].toString(), QString::fromLatin1(report.device));
        // No message must be a JSON null and not an empty string, so a reader of the file can tell
        // the two apart.
        if (*report.message)
            EXPECT_EQ(object["message"].toString(), QString::fromLatin1(report.message));
        else
            EXPECT_TRUE(object["message"].isNull());
        const QJsonArray items = object["items"].toArray();
        // Fatal as well, since the loop below indexes the expected kinds by item.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(report.kinds.size()));
        for (qsizetype k = 0; k < items.size(); ++k) {
            EXPECT_EQ(items[k].toObject()["kind"].toString(),
                      QString::fromLatin1(report.kinds[std::size_t(k)]));
            // The wording of an item is left open here; it only has to be there.
            EXPECT_FALSE(items[k].toObject()["text"].toString().isEmpty());
        }
    }
}

} // namespace
} // namespace korvex::test
