// The real program's start-up failures: nothing opens, status 1, the reason on stderr; without a
// display too. Qt's own options go to Qt.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvex::test {
namespace {

struct StartupFailureCase {
    const char* name;
    /// Arguments; "DIR" stands for the test's own temporary directory.
    QStringList arguments;
    /// What stderr must match, "DIR" again for the directory.
    QString stderrPattern;
};

class StartupFailureTest : public ::testing::TestWithParam<StartupFailureCase> {};

TEST_P(StartupFailureTest, EndsWithStatus1AndTheReason) {
    const auto& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notATty(dir.filePath(QStringLiteral("not-a-tty")));
    ASSERT_TRUE(notATty.open(QIODevice::WriteOnly));
    notATty.close();

    QStringList arguments;
    for (const QString& argument : c.arguments)
        arguments << QString(argument).replace(QStringLiteral("DIR"), dir.path());
    QProcess korvex;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    korvex.setProcessEnvironment(environment);
    korvex.start(QStringLiteral(KORVEX_BINARY), arguments);
    ASSERT_TRUE(korvex.waitForFinished(20000));
    EXPECT_EQ(korvex.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvex.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(korvex.readAllStandardError());
    // Whatever the paths hold, stderr holds no control byte but the line ends.
    for (const QChar c : err)
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7F))
            << "control byte " << int(c.unicode()) << " in: " << err.toStdString();
    const QString pattern =
        QString(c.stderrPattern)
            .replace(QStringLiteral("DIR"), QRegularExpression::escape(dir.path()));
    EXPECT_TRUE(
        QRegularExpression(pattern, QRegularExpression::MultilineOption).match(err).hasMatch())
        << err.toStdString();
    // Nothing else was opened: the capture file was not created either.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("capture.log"))) &&
                 QFile(dir.filePath(QStringLiteral("capture.log"))).size() > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureTest,
    ::testing::Values(
        StartupFailureCase{
            "Port1NotATty",
            {"--port1", "DIR/not-a-tty", "--port2", "sim", "--log-file", "DIR/capture.log"},
            "^korvex: cannot open Comm 1 \\(DIR/not-a-tty\\): .+ \\(25\\)$"},
        StartupFailureCase{"Port1Missing",
                           {"--port1", "DIR/no-such-device", "--port2", "sim"},
                           "^korvex: cannot open Comm 1 \\(DIR/no-such-device\\): .+ \\(2\\)$"},
        // The reason quotes the path with its control bytes written as \xHH, so that an ESC
        // sequence in it cannot drive the terminal.
        StartupFailureCase{"Port1PathWithEscapeSequences",
                           {"--port1", "DIR/\x1b[2J\x1b]0;owned\x07tty", "--port2", "sim"},
                           "^korvex: cannot open Comm 1 \\(DIR/\\\\x1B\\[2J\\\\x1B\\]0;owned"
                           "\\\\x07tty\\): .+ \\(2\\)$"},
        StartupFailureCase{"CaptureFilePathWithEscapeSequences",
                           {"--port1", "sim", "--port2", "sim", "--log-file",
                            "DIR/\x1b[31mred\x1b[0m/capture.log"},
                           "^korvex: cannot open the capture file DIR/\\\\x1B\\[31mred"
                           "\\\\x1B\\[0m/capture.log: .+ \\(2\\)$"},
        StartupFailureCase{
            "CaptureFileInMissingFolder",
            {"--port1", "sim", "--port2", "sim", "--log-file", "DIR/missing/capture.log"},
            "^korvex: cannot open the capture file DIR/missing/capture.log: .+ "
            "\\(2\\)$"}),
    [](const auto& info) { return std::string(info.param.name); });

/// Runs the program with `arguments` in the environment without any display (no
/// QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY); gives its exit status and stderr.
std::pair<int, QString> runWithoutDisplay(const QStringList& arguments) {
    QProcess korvex;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    korvex.setProcessEnvironment(environment);
    korvex.start(QStringLiteral(KORVEX_BINARY), arguments);
    if (!korvex.waitForFinished(20000) || korvex.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("did not end normally")};
    return {korvex.exitCode(), QString::fromLocal8Bit(korvex.readAllStandardError())};
}

// Without a display Qt would abort (status 134) with a report about reinstalling.
TEST(NoDisplay, SaysTheWindowNeedsOneAndNamesTheRecorder) {
    const auto [status, err] =
        runWithoutDisplay({QStringLiteral("--port1"), QStringLiteral("sim")});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("korvex: the window needs a graphical display")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("korvex-record"))) << err.toStdString();
}

/// An X display number that no server here holds: no socket and no lock file for it.
QString freeDisplay() {
    for (int number = 4242; number < 4342; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
        if (!QFileInfo::exists(socket) && !QFileInfo::exists(lock))
            return QStringLiteral(":%1").arg(number);
    }
    return {};
}

// A display that is named but not there: said plainly, not Qt's abort (status 134).
TEST(UnreachableDisplay, IsSaidWithItsNameAndTheRecorder) {
    const QString display = freeDisplay();
    ASSERT_FALSE(display.isEmpty());
    for (const bool asOption : {false, true}) {
        QProcess korvex;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        QStringList arguments{QStringLiteral("--port1"), QStringLiteral("sim")};
        if (asOption)
            arguments << QStringLiteral("-display") << display;
        else
            environment.insert(QStringLiteral("DISPLAY"), display);
        korvex.setProcessEnvironment(environment);
        korvex.start(QStringLiteral(KORVEX_BINARY), arguments);
        ASSERT_TRUE(korvex.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(korvex.readAllStandardError());
        EXPECT_EQ(korvex.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(korvex.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("korvex: cannot connect to the X display ") +
                                   display + QLatin1Char(':')))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("korvex-record"))) << err.toStdString();
    }
}

// Qt's own options reach Qt: -platform gives the display, -style and -stylesheet their values.
TEST(QtOptions, GoToQt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString styleSheet = dir.filePath(QStringLiteral("missing.qss"));
    const auto [status, err] = runWithoutDisplay(
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style"),
         QStringLiteral("no-such-style"), QStringLiteral("-stylesheet"), styleSheet,
         QStringLiteral("-reverse"), QStringLiteral("--port1"),
         dir.filePath(QStringLiteral("no-such-device"))});
    EXPECT_EQ(status, 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("invalid style override 'no-such-style'")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(styleSheet)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("korvex: cannot open Comm 1"))) << err.toStdString();
}

} // namespace
} // namespace korvex::test
