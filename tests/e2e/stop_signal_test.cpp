// The real program, offscreen on the simulated board, ended by SIGTERM or SIGINT: status 0,
// one line on stderr, and the capture and events files closed with every line whole.
#include "bus/capture_format.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace korvex::test {
namespace {

/// The file's lines; `whole` says whether it ends with a line end (or is empty).
QList<QByteArray> fileLines(const QString& path, bool* whole = nullptr) {
    // A missing or unreadable file gives an empty list, not a failure, so the caller can poll a
    // file that the program has yet to create.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    if (whole)
        *whole = text.isEmpty() || text.endsWith('\n');
    // The text "a\nb\n" splits into "a", "b" and an empty piece, which is dropped. The cut text
    // "a\nb" gives the same two lines, so only `whole` tells them apart.
    QList<QByteArray> lines = text.split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

struct StopRow {
    const char* name;
    int signalNumber;
    // The signal's name as the program must spell it on stderr.
    const char* told;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const StopRow& row, std::ostream* out) {
    *out << row.name;
}

class StopSignalTest : public ::testing::TestWithParam<StopRow> {};

TEST_P(StopSignalTest, EndsWithStatus0AndTheFilesWhole) {
    const StopRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("capture.log"));
    const QString events = dir.filePath(QStringLiteral("events.jsonl"));
    QProcess korvex;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    korvex.setProcessEnvironment(environment);
    korvex.start(QStringLiteral(KORVEX_BINARY),
                 {QStringLiteral("--port1"), QStringLiteral("sim"), QStringLiteral("--port2"),
                  QStringLiteral("sim"), QStringLiteral("--log-file"), capture,
                  QStringLiteral("--events"), events});
    ASSERT_TRUE(korvex.waitForStarted(5000));
    // The simulated board's reports are coming in.
    ASSERT_TRUE(waitUntil([&] { return fileLines(events).size() >= 3; }, 15000));

    // The signal goes out only after three event lines are on disk. waitForStarted alone says no
    // more than that the process was launched, and a stop that early would prove little about the
    // files.
    ASSERT_EQ(::kill(static_cast<pid_t>(korvex.processId()), row.signalNumber), 0);
    ASSERT_TRUE(korvex.waitForFinished(10000));
    // An unhandled SIGTERM or SIGINT kills the process, which QProcess reports as CrashExit.
    // NormalExit therefore shows that the program took the signal and ended by itself.
    EXPECT_EQ(korvex.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvex.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(korvex.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("korvex: stopped by ") + QLatin1String(row.told)))
        << err.toStdString();

    // Starting from false makes the check fail when the capture file cannot be opened, as
    // fileLines then leaves the flag alone.
    bool whole = false;
    const QList<QByteArray> captured = fileLines(capture, &whole);
    EXPECT_TRUE(whole);
    EXPECT_GE(captured.size(), 3);
    for (const QByteArray& line : captured)
        EXPECT_TRUE(parseCaptureLine(line.toStdString())) << line.toStdString();
    const QList<QByteArray> recorded = fileLines(events, &whole);
    EXPECT_TRUE(whole);
    for (const QByteArray& line : recorded) {
        QJsonParseError error;
        // Text that does not parse gives a null document, for which isObject() is false, so a
        // half-written line fails here.
        EXPECT_TRUE(QJsonDocument::fromJson(line, &error).isObject()) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(StopRow{"Term", SIGTERM, "SIGTERM"},
                                           StopRow{"Interrupt", SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex::test
