// The real program under a real X server, driven as an operator drives it: a report written on
// a pseudo-terminal standing for port 1, the keyboard through xdotool, and what it did read
// back from its capture file.
#include "bus/capture_format.h"
#include "tests/e2e/x_session.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace korvex::test {
namespace {

/// The capture file's lines read back as bytes (each checked to parse).
QList<QByteArray> capturedLines(const QString& path) {
    QFile file(path);
    QList<QByteArray> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const auto record = parseCaptureLine(line.toStdString());
        lines << (record ? QByteArray::fromStdString(record->bytes) : QByteArray("<unparsed>"));
    }
    return lines;
}

class OperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_x.isUp()) << m_x.error().toStdString();
        // The program opens the slave itself; the test keeps only the master.
        m_pty.closeSlave();
        ASSERT_TRUE(m_dir.isValid());
        m_capture = m_dir.filePath(QStringLiteral("capture.log"));
    }
    void TearDown() override {
        if (m_korvex.state() != QProcess::NotRunning) {
            m_korvex.kill();
            m_korvex.waitForFinished(5000);
        }
    }

    /// Starts the program and waits until its main window is up and active.
    void startKorvex(const QStringList& arguments) {
        m_korvex.setProcessEnvironment(m_x.environment());
        m_korvex.setProcessChannelMode(QProcess::ForwardedChannels);
        m_korvex.start(QStringLiteral(KORVEX_BINARY), arguments);
        ASSERT_TRUE(m_korvex.waitForStarted(5000));
        QString window;
        ASSERT_TRUE(waitUntil([&] { return !(window = mainWindowId()).isEmpty(); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return activeWindowId() == window; }, 5000));
    }

    QString mainWindowId() const {
        return m_x
            .run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^TRIVANE Interface $")})
            .value_or(QString());
    }
    QString activeWindowId() const {
        return m_x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
            .value_or(QString());
    }
    /// The program's windows on screen.
    QStringList visibleWindowIds() const {
        return m_x
            .run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(m_korvex.processId())})
            .value_or(QString())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    /// Once the main window has gone, the splash still open from the start keeps the program
    /// running; brings it to the front and dismisses it with a key.
    void dismissSplashAfterMainWindow() {
        ASSERT_TRUE(waitUntil([&] { return mainWindowId().isEmpty(); }, 5000));
        EXPECT_FALSE(m_korvex.waitForFinished(500));
        const QStringList windows = visibleWindowIds();
        ASSERT_EQ(windows.size(), 1);
        ASSERT_TRUE(m_x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                        QStringLiteral("--sync"), windows.front()})
                        .has_value());
        ASSERT_TRUE(key(QStringLiteral("a")));
    }
    bool key(const QString& keys) const {
        return m_x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
    }
    /// Waits until the capture holds `line`; then returns its lines.
    bool waitForLine(const QByteArray& line, int timeoutMs = 5000) const {
        return waitUntil([&] { return capturedLines(m_capture).contains(line); }, timeoutMs);
    }

    XSession m_x;
    Pty m_pty;
    QTemporaryDir m_dir;
    QString m_capture;
    QProcess m_korvex;
};

TEST_F(OperatorTest, ReportsKeyboardAndExit) {
    // The window comes up active, with the focus on "Comm 1" (port 1 selected).
    ASSERT_NO_FATAL_FAILURE(startKorvex(
        {QStringLiteral("--port1"), QString::fromStdString(m_pty.path()), QStringLiteral("--port2"),
         QStringLiteral("sim"), QStringLiteral("--log-file"), m_capture}));

    // A report from the board on port 1 is logged with its explanation.
    ASSERT_TRUE(m_pty.write("08 50 00"));
    ASSERT_TRUE(waitForLine("Received a Nickel, Warning Nickel Tube Low"));
    QList<QByteArray> lines = capturedLines(m_capture);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "08 50 00");
    EXPECT_EQ(lines[1], "Received a Nickel, Warning Nickel Tube Low");

    // Down arrow moves to "Comm 2", which selects it: port 2 (the simulated board) opens and
    // its reports arrive, while what is written on port 1 no longer does.
    ASSERT_TRUE(key(QStringLiteral("Down")));
    const qsizetype before = lines.size();
    ASSERT_TRUE(waitUntil([&] { return capturedLines(m_capture).size() > before + 2; }, 5000));
    m_pty.write("7E 7E 7E");
    QThread::msleep(1000);
    EXPECT_FALSE(capturedLines(m_capture).contains("7E 7E 7E"));

    // Tab goes from the selected option to "Send Just Reset (00h)"; Space presses it.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitForLine("Just reset"));
    for (const QByteArray& line : capturedLines(m_capture))
        EXPECT_FALSE(line.startsWith("Error Sending Just Reset")) << line.toStdString();

    // Ctrl+X closes the main window alone: the splash, still open from the start, keeps the
    // program running until a key press on it dismisses it.
    ASSERT_TRUE(key(QStringLiteral("ctrl+x")));
    ASSERT_NO_FATAL_FAILURE(dismissSplashAfterMainWindow());
    ASSERT_TRUE(m_korvex.waitForFinished(10000));
    EXPECT_EQ(m_korvex.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_korvex.exitCode(), 0);
}

// A board at the line's pace: each report one character every 1.04 ms, reports 40-120 ms
// apart. The capture holds each report whole, on its own line, with its explanation after it.
TEST_F(OperatorTest, PacedReportsAreCapturedWholeWithTheirExplanations) {
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(
        startKorvex({QStringLiteral("--port1"), QString::fromStdString(m_pty.path()),
                     QStringLiteral("--log-file"), m_capture}));
    PacedWriter board(m_pty, {{40ms, "30 80 09"},
                              {120ms, "08 50 00"},
                              {60ms, "08 50 05"},
                              {40ms, "08 0A"},
                              {90ms, "30 03"}});
    const QList<QByteArray> expected{"30 80 09",
                                     "Received a One Dollar Bill - ($1)",
                                     "08 50 00",
                                     "Received a Nickel, Warning Nickel Tube Low",
                                     "08 50 05",
                                     "08 0A",
                                     "Changer busy - Code (08 0A)",
                                     "30 03",
                                     "Validator Busy - Code (30 03)"};
    ASSERT_TRUE(waitForLine("Validator Busy - Code (30 03)", 10000));
    EXPECT_EQ(capturedLines(m_capture), expected);
}

struct EndCase {
    const char* name;
    /// xdotool key arguments, in order.
    QStringList keys;
    /// Whether the keys close the main window alone, so that the splash keeps the program
    /// running until it is dismissed.
    bool mainWindowAlone;
};

class ProgramEndTest : public OperatorTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEndTest, EndsWithStatus0) {
    ASSERT_NO_FATAL_FAILURE(startKorvex({QStringLiteral("--port1"), QStringLiteral("sim"),
                                         QStringLiteral("--port2"), QStringLiteral("sim")}));
    for (const QString& keys : GetParam().keys)
        ASSERT_TRUE(key(keys)) << keys.toStdString();
    if (GetParam().mainWindowAlone) {
        ASSERT_NO_FATAL_FAILURE(dismissSplashAfterMainWindow());
    }
    ASSERT_TRUE(m_korvex.waitForFinished(10000));
    EXPECT_EQ(m_korvex.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_korvex.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramEndTest,
    ::testing::Values(
        // From "Comm 1" six Tabs reach EXIT: the three buttons, both lists, EXIT.
        // EXIT ends the program at once, splash and all.
        EndCase{"ExitButtonBySpace", {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, false},
        EndCase{"ExitButtonByReturn", {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return"}, false},
        EndCase{"ExitButtonByKeypadEnter",
                {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "KP_Enter"},
                false},
        EndCase{"CtrlXFromTheEventLog",
                {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+x"},
                true},
        // The window manager's close, as the title bar's close button does it.
        EndCase{"WindowManagerClose", {"alt+F4"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex::test
