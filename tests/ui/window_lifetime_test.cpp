/*
 * Runs a real event loop for each kind of secondary window, next to a throwaway main window.
 * Timers close the main window first and the secondary one later, and the test then looks at why
 * exec() returned and what had happened by then.
 */
#include "ui/connector_window.h"
#include "ui/led_jump_window.h"
#include "ui/secondary_windows.h"
#include "ui/splash_window.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

using ShowWindow = std::function<QWidget*()>;
// Needed so that the data table can hold the function in a QVariant.
Q_DECLARE_METATYPE(ShowWindow)

// The program ends when its last window closes: a splash or information window left open
// after the main window closes keeps it running until that window closes too.
class WindowLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void keepsProgramRunning_data();
    void keepsProgramRunning();
};

void WindowLifetimeTest::keepsProgramRunning_data() {
    QTest::addColumn<ShowWindow>("showWindow");
    QTest::newRow("splash") << ShowWindow([]() -> QWidget* { return korvex::showSplash(); });
    QTest::newRow("connector") << ShowWindow(
        []() -> QWidget* { return korvex::showConnectorWindow(); });
    QTest::newRow("LED and jumper")
        << ShowWindow([]() -> QWidget* { return korvex::showLedJumpWindow(); });
}

void WindowLifetimeTest::keepsProgramRunning() {
    QFETCH(ShowWindow, showWindow);
    QVERIFY(QApplication::quitOnLastWindowClosed());

    auto* mainWindow = new QWidget;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow->show();
    QPointer<QWidget> secondary = showWindow();

    bool runningAfterMainClosed = false;
    bool secondaryOpenAfterMainClosed = false;
    QTimer::singleShot(0, mainWindow, [mainWindow] { mainWindow->close(); });
    // The 200 ms give a wrong early quit time to happen. If the loop ended with the main window,
    // this would not have run, and both flags would still be false after exec().
    QTimer::singleShot(200, qApp, [&] {
        runningAfterMainClosed = true;
        secondaryOpenAfterMainClosed = !secondary.isNull() && secondary->isVisible();
        if (secondary)
            secondary->close();
    });
    // If closing the secondary window does not end the loop, exec() returns 99 after five seconds
    // instead of hanging, which differs from the 0 of a normal quit.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);

    const int status = QApplication::exec();
    watchdog.stop();
    QCOMPARE(status, 0);
    QVERIFY(runningAfterMainClosed);
    QVERIFY(secondaryOpenAfterMainClosed);
}

QTEST_MAIN(WindowLifetimeTest)
#include "window_lifetime_test.moc"
