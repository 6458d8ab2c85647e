// The real program under a real X server, started with a capture or events file it cannot
// open: from a desktop's menu (no terminal on stdin or stderr) the reason is shown in an error
// box as well as on stderr; from a terminal it is on stderr alone.
#include "tests/e2e/x_session.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/wait_until.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvex::test {
namespace {

struct DesktopStartRow {
    const char* name;
    const char* fileOption;
    /// Standard input is a terminal (a pseudo-terminal's slave).
    bool fromTerminal;
};

void PrintTo(const DesktopStartRow& row, std::ostream* out) {
    *out << row.name;
}

class DesktopStartTest : public ::testing::TestWithParam<DesktopStartRow> {
protected:
    void TearDown() override {
        if (m_korvex.state() != QProcess::NotRunning) {
            m_korvex.kill();
            m_korvex.waitForFinished(5000);
        }
    }

    QStringList visibleWindowIds() const {
        return m_x
            .run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(m_korvex.processId())})
            .value_or(QString())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    XSession m_x;
    Pty m_pty;
    QTemporaryDir m_dir;
    QProcess m_korvex;
};

TEST_P(DesktopStartTest, FileThatCannotBeOpened) {
    const DesktopStartRow& row = GetParam();
    ASSERT_TRUE(m_x.isUp()) << m_x.error().toStdString();
    ASSERT_TRUE(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("missing/file"));
    m_korvex.setProcessEnvironment(m_x.environment());
    if (row.fromTerminal)
        m_korvex.setStandardInputFile(QString::fromStdString(m_pty.path()));
    m_korvex.start(QStringLiteral(KORVEX_BINARY),
                   {QStringLiteral("--port1"), QStringLiteral("sim"), QStringLiteral("--port2"),
                    QStringLiteral("sim"), QLatin1String(row.fileOption), file});
    ASSERT_TRUE(m_korvex.waitForStarted(5000));

    if (row.fromTerminal) {
        ASSERT_TRUE(m_korvex.waitForFinished(15000));
    } else {
        QStringList windows;
        ASSERT_TRUE(waitUntil([&] { return !(windows = visibleWindowIds()).isEmpty(); }, 15000));
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(
            m_x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windows.front()}),
            QStringLiteral("korvex"));
        // The box holds the program until it is answered.
        EXPECT_FALSE(m_korvex.waitForFinished(300));
        ASSERT_TRUE(m_x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                        QStringLiteral("--sync"), windows.front()})
                        .has_value());
        ASSERT_TRUE(
            m_x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")})
                .has_value());
        ASSERT_TRUE(m_korvex.waitForFinished(5000));
    }
    EXPECT_EQ(m_korvex.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_korvex.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(m_korvex.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("korvex: cannot open the ")) && err.contains(file))
        << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, DesktopStartTest,
    ::testing::Values(DesktopStartRow{"CaptureFileFromADesktop", "--log-file", false},
                      DesktopStartRow{"EventsFileFromADesktop", "--events", false},
                      DesktopStartRow{"CaptureFileFromATerminal", "--log-file", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex::test
