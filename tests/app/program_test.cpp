/*
 * Most of these tests run the whole program inside the test process on a scripted port and watch
 * its start, its end and its files. runProgram blocks in the event loop, so a test first queues
 * its clicks and port events on timers and then makes the call. setup() builds the port and keeps
 * a raw pointer to it, while the port records its accesses and its destruction in members that
 * init() resets and cleanup() checks. The remaining tests attach a CaptureFile to an EventLogModel
 * without starting the program.
 */
#include "app/capture_file.h"
#include "app/program.h"
#include "bus/capture_format.h"
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "tests/support/stderr_capture.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using korvex::MainWindow;
using korvex::test::ScriptedPort;
using namespace std::string_literals;

using korvex::test::StderrCapture;

namespace {

/// A scripted port that reports its accesses and its destruction to the test, which keeps
/// neither the port nor the window.
class ObservedPort : public ScriptedPort {
public:
    // Both pointers lead to members of the test object, which outlives the port. The recorder set
    // here is replaced if a test calls onAccess again.
    ObservedPort(QStringList* accesses, bool* destroyed)
        : m_destroyed(destroyed) {
        onAccess(
            [accesses](const std::string& name) { *accesses << QString::fromStdString(name); });
    }
    // The flag tells the test that the program has released the port, at a time when the port
    // itself can no longer be asked.
    ~ObservedPort() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

/// A top-level window of the program other than the main window (a stand-in for the splash
/// or an information window) that counts the close events it gets.
class OtherWindow : public QWidget {
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeEvents;
        // The base class accepts the event, so the window really closes after being counted.
        QWidget::closeEvent(event);
    }
};

// Null before the window is built and after it is destroyed. Tests use it both to reach the window
// and to show that it is gone.
MainWindow* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

/// The top-level window `name` of the program, if it exists.
QWidget* topLevelNamed(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name))
            return widget;
    }
    return nullptr;
}

/// The splash that the start-up order shows, if it is open.
QWidget* splashWindow() {
    return topLevelNamed("frmSplash");
}

/// Closes the splash, which would otherwise keep the program running.
void closeSplash() {
    // Does nothing when no splash is open, so a test may call it at any point.
    if (QWidget* splash = splashWindow())
        splash->close();
}

QStringList logLines(MainWindow& window) {
    QStringList lines;
    for (std::size_t i = 0; i < window.eventLog().lineCount(); ++i)
        lines << QString::fromLatin1(window.eventLog().line(i).data(),
                                     static_cast<qsizetype>(window.eventLog().line(i).size()));
    return lines;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private:
    QStringList m_accesses;
    bool m_portDestroyed = false;
    // Not owned: the program gets the port through the setup, so the pointer is valid only until
    // the program destroys it. Use it before runProgram or in a timer that fires while the main
    // window lives.
    ObservedPort* m_port = nullptr;
    /// Ends a run that hangs; stopped with the test function.
    QTimer m_watchdog;

    // Call once per run, since each call makes a new port and points m_port at it. The two paths
    // left empty are those of the events file and the pcapng file; a test that wants one sets the
    // field afterwards.
    korvex::ProgramSetup setup(std::string captureFile = {}) {
        auto port = std::make_unique<ObservedPort>(&m_accesses, &m_portDestroyed);
        m_port = port.get();
        return {std::move(port), {"/dev/pts/77", "sim"}, std::move(captureFile), {}, {}};
    }

private slots:
    void init() {
        m_accesses.clear();
        m_portDestroyed = false;
        m_watchdog.setSingleShot(true);
        // 99 is neither of the results the tests expect, 0 and 1, so a run ended by the watchdog
        // fails its comparison.
        m_watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
        m_watchdog.start(20000);
    }
    void cleanup() {
        // A timer left running could end the event loop of a later test.
        m_watchdog.stop();
        // Holds for every test: no main window is left and the port is destroyed. A test that
        // makes no port has to set the flag itself.
        QVERIFY(!mainWindow());
        QVERIFY(m_portDestroyed);
    }

    void startOpensPort1ThenSelectsIt() {
        QStringList atShow;
        bool visible = false;
        // A zero timer fires once runProgram enters its event loop, so it sees the state right
        // after start-up. The locals captured by reference are still alive, because runProgram
        // returns before this function does.
        QTimer::singleShot(0, [&] {
            // Copied before the windows close, so that accesses made while closing do not count as
            // start-up.
            atShow = m_accesses;
            visible = mainWindow() && mainWindow()->isVisible();
            closeSplash();
            mainWindow()->close();
        });
        QCOMPARE(korvex::runProgram(setup()), 0);
        QVERIFY(visible);
        // The start-up open, then one port selection for port 1.
        QCOMPARE(atShow, (QStringList{"CommPort", "PortOpen", "PortOpen", "CommPort", "PortOpen",
                                      "DTREnable"}));
    }

    // A CTS flood before any response button: each change wrote the empty pending output
    // and an events line "direction":"sent","raw":"" (30,559 in 30 s). Now nothing is
    // written to the port and nothing goes to the events file; the first frame still does.
    void ctsChangesWithNothingPendingWriteNothing() {
        QTemporaryDir dir;
        const std::string events = dir.filePath("events.jsonl").toStdString();
        auto programSetup = setup();
        programSetup.eventsFile = events;
        // -1 shows that the timer never ran; the comparison with 0 below would then fail.
        int outputs = -1;
        QTimer::singleShot(0, [&] {
            closeSplash();
            for (int i = 0; i < 1000; ++i)
                m_port->notify(korvex::CommEvent::kCtsChange);
            // Counted before the button is clicked. The one frame pending after the click goes out
            // on the next CTS change, which makes the total 1.
            outputs = static_cast<int>(m_accesses.count("Output"));
            mainWindow()->findChild<QAbstractButton*>("enablecardreader")->click();
            m_port->notify(korvex::CommEvent::kCtsChange);
            mainWindow()->close();
        });
        QCOMPARE(korvex::runProgram(std::move(programSetup)), 0);
        QCOMPARE(outputs, 0);
        QCOMPARE(m_accesses.count("Output"), 1);
        QFile file(QString::fromStdString(events));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 2); // one line, then what follows its line end
        QVERIFY2(lines[0].contains("\"direction\":\"sent\",\"raw\":\"00\""), lines[0]);
    }

    void mainWindowClosedWhileAnotherIsOpen() {
        OtherWindow other;
        other.show();
        bool runningAfterMainClosed = false;
        // The main window closes at 50 ms, and at 400 ms the splash and the other window are still
        // open. The program must keep running in between and end only when these two close.
        QTimer::singleShot(50, [] { mainWindow()->close(); });
        QTimer::singleShot(400, [&] {
            // Checked while the event loop still runs: the port must go with the main window, not
            // wait for the end of the program.
            runningAfterMainClosed = !mainWindow() && m_portDestroyed;
            closeSplash();
            other.close();
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(korvex::runProgram(setup()), 0);
        QVERIFY(runningAfterMainClosed);
        // A run that ended with the main window would have taken little more than 50 ms.
        QVERIFY(clock.elapsed() >= 400);
    }

    void exitEndsAtOnce() {
        OtherWindow other;
        other.show();
        bool informationWindowsOpen = false;
        QTimer::singleShot(50, [&] {
            mainWindow()->findChild<QAction*>("mnufrmLEDjump")->trigger();
            mainWindow()->findChild<QAction*>("mnuConnector")->trigger();
            // Recorded before Exit is clicked, because afterwards these windows must no longer
            // exist. Without it the checks below would also pass if they had never opened.
            informationWindowsOpen = topLevelNamed("frmLEDjump") && topLevelNamed("frmConnector");
            mainWindow()->findChild<QAbstractButton*>("cmdExit")->click();
        });
        QCOMPARE(korvex::runProgram(setup()), 0);
        // The port was released, no window was asked to close, and none of the program's is
        // left.
        QVERIFY(m_portDestroyed);
        // Exit differs from closing the windows one by one: the other window is still open when
        // the program ends and gets no close event.
        QCOMPARE(other.closeEvents, 0);
        QVERIFY(informationWindowsOpen);
        QVERIFY(!splashWindow());
        QVERIFY(!topLevelNamed("frmLEDjump"));
        QVERIFY(!topLevelNamed("frmConnector"));
    }

    void splashFirstThenPortThenMainWindow() {
        auto programSetup = setup();
        bool splashAtOpen = false;
        bool mainHiddenAtOpen = false;
        // This replaces the recorder that ObservedPort installed, so it has to add the name to
        // m_accesses itself.
        m_port->onAccess([this, &splashAtOpen, &mainHiddenAtOpen](const std::string& name) {
            // The name is added only after this test, so the condition holds for the first
            // PortOpen alone. Later ones come when the main window may already be visible.
            if (name == "PortOpen" && !m_accesses.contains("PortOpen")) {
                splashAtOpen = splashWindow() && splashWindow()->isVisible();
                mainHiddenAtOpen = mainWindow() && !mainWindow()->isVisible();
            }
            m_accesses << QString::fromStdString(name);
        });
        bool splashStaysAfterMainClosed = false;
        // The main window closes first; 200 ms later the splash must still be there, and closing
        // it ends the run.
        QTimer::singleShot(0, [] { mainWindow()->close(); });
        QTimer::singleShot(200, [&] {
            splashStaysAfterMainClosed = splashWindow() && splashWindow()->isVisible();
            closeSplash();
        });
        QCOMPARE(korvex::runProgram(std::move(programSetup)), 0);
        QVERIFY(splashAtOpen);
        QVERIFY(mainHiddenAtOpen);
        QVERIFY(splashStaysAfterMainClosed);
    }

    void startupFailure_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hint");
        QTest::newRow("no such device")
            << 2 << "No such file or directory"
            << "korvex: cannot open Comm 1 (/dev/pts/77): No such file or directory (2)\n"
            << false;
        QTest::newRow("port in use")
            << 16 << "Device or resource busy"
            << "korvex: cannot open Comm 1 (/dev/pts/77): Device or resource busy (16)\n"
            << false;
        QTest::newRow("no access adds the group hint")
            << 13 << "Permission denied"
            << "korvex: cannot open Comm 1 (/dev/pts/77): Permission denied (13)\n"
            << true;
    }
    void startupFailure() {
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, message);
        QFETCH(bool, hint);
        auto programSetup = setup();
        // Must be set before runProgram, since the port is opened during start-up.
        m_port->fail("PortOpen", 1, number, description.toStdString());
        bool shown = false;
        QTimer::singleShot(0, [&] { shown = true; });
        StderrCapture err;
        QCOMPARE(korvex::runProgram(std::move(programSetup)), 1);
        const QString text = err.text();
        // The event loop never ran, so no window was ever shown.
        QVERIFY(!shown);
        // The zero timer is still pending, because the event loop never ran. It has to fire here
        // while shown exists, or it would write to a dead variable in the next test's loop.
        QCoreApplication::processEvents();
        // Nothing more is asked of the port once its open has failed.
        QCOMPARE(m_accesses, (QStringList{"CommPort", "PortOpen"}));
        QVERIFY(!splashWindow());
        // Only the start is compared, because the hint may follow the message.
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // Checks both ways: the hint has to appear for error 13 and be absent for 2 and 16.
        QCOMPARE(text.contains("dialout") && text.contains("log in again"), hint);
    }

    void captureFollowsTheEventLog() {
        QTemporaryDir dir;
        const QString path = dir.filePath("capture.log");
        QStringList lines;
        QTimer::singleShot(0, [&] {
            MainWindow* window = mainWindow();
            window->findChild<QAbstractButton*>("PollCardReader")->click();
            m_port->receive("08 50 00");
            m_port->notify(korvex::CommEvent::kReceive);
            // A line end, a zero byte, a byte above 127 and a backslash in one report, to show
            // that the capture format keeps a record on one line and gives the same bytes back.
            // The s suffix is needed, as a plain literal would end at the zero byte.
            m_port->receive("08 03\r\n\0\xE9\\"s);
            m_port->notify(korvex::CommEvent::kReceive);
            m_port->fail("DTREnable", 0, -5, " Odd failure ");
            window->findChild<QAbstractButton*>("enablecardreader")->click();
            // Copied while the window lives, because the log belongs to it.
            lines = logLines(*window);
            closeSplash();
            window->close();
        });
        QCOMPARE(korvex::runProgram(setup(path.toStdString())), 0);
        // Keeps the final comparison from passing on two empty lists.
        QVERIFY(lines.size() >= 6);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList captured;
        const QDateTime now = QDateTime::currentDateTime();
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            // readLine keeps the line end, so this also shows that the last record was written
            // completely.
            QVERIFY(line.endsWith('\n'));
            line.chop(1);
            const auto record = korvex::parseCaptureLine(line.toStdString());
            QVERIFY2(record, line.constData());
            const QDateTime stamp = QDateTime::fromString(QString::fromStdString(record->timestamp),
                                                          "yyyy-MM-ddTHH:mm:ss.zzz");
            QVERIFY(stamp.isValid());
            // The stamps were made during the run just before, so a minute leaves room for a slow
            // machine but not for a wrong time zone.
            QVERIFY(qAbs(stamp.secsTo(now)) < 60);
            captured << QString::fromLatin1(record->bytes.data(),
                                            static_cast<qsizetype>(record->bytes.size()));
        }
        // Equal lists mean that each log line, error lines included, was captured once and in
        // order.
        QCOMPARE(captured, lines);
    }

    void captureAppendsToAnExistingFile() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("capture.log").toStdString();
        {
            // The inner block ends the first log's life before the second capture opens the same
            // path, as two runs of the program would.
            korvex::EventLogModel log;
            korvex::captureEventLog(log, std::make_unique<korvex::CaptureFile>(path));
            log.append("first");
        }
        korvex::EventLogModel log;
        korvex::captureEventLog(log, std::make_unique<korvex::CaptureFile>(path));
        log.append("second");
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Two lines and the empty piece after the last line end. The second capture is still open
        // here, so its line must have reached the file without waiting for a close.
        QCOMPARE(lines.size(), qsizetype{3});
        QVERIFY(lines[0].endsWith(" first"));
        QVERIFY(lines[1].endsWith(" second"));
        m_portDestroyed = true; // no port in this test
    }

    void failedCaptureWriteLogsOneErrorLine() {
        korvex::EventLogModel log;
        // On Linux /dev/full opens normally and fails every write with ENOSPC, 28, so the capture
        // starts and breaks on its first line.
        korvex::captureEventLog(log, std::make_unique<korvex::CaptureFile>("/dev/full"));
        log.append("08 50 00");
        log.append("Received a Nickel, Warning Nickel Tube Low");
        // Two appended lines and one error. The error stands directly after the line that could
        // not be written, and the second line brings no other.
        QCOMPARE(log.lineCount(), std::size_t{3});
        QCOMPARE(log.line(0), std::string_view("08 50 00"));
        QCOMPARE(log.line(1), std::string_view("Capture File Error, No space left on device - 28"));
        QCOMPARE(log.line(2), std::string_view("Received a Nickel, Warning Nickel Tube Low"));
        m_portDestroyed = true; // no port in this test
    }

    void captureFileThatCannotBeOpened() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("missing/capture.log").toStdString();
        StderrCapture err;
        QCOMPARE(korvex::runProgram(setup(path)), 1);
        const QString text = err.text();
        // The capture file is opened before the port is touched, so a bad path leaves the device
        // alone.
        QVERIFY(m_accesses.isEmpty());
        QCOMPARE(text, QString("korvex: cannot open the capture file %1: No such file or "
                               "directory (2)\n")
                           .arg(QString::fromStdString(path)));
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
