// The splash under a real X server and window manager: key presses count only while it is
// the active window, a click on its texts activates it without closing it, and it has no
// task-bar entry.

#include "ui/secondary_windows.h"
#include "ui/splash_window.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>

namespace {

// Runs xdotool with `arguments`, which sends real input through the X server.
bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool clickAt(const QPoint& screenPoint) {
    return xdotool({QStringLiteral("mousemove"), QString::number(screenPoint.x()),
                    QString::number(screenPoint.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool pressKey(const QString& key) {
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

// Lets the X server deliver what it has and the window react.
void settle() {
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class SplashActivationTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void keysWhileActive_data();
    void keysWhileActive();
    void keysGoToTheActiveWindow();
    void offTheTaskBar();
};

void SplashActivationTest::cleanup() {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SplashActivationTest::keysWhileActive_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("letter") << "a" << true;
    QTest::newRow("Esc") << "Escape" << true;
    QTest::newRow("Enter") << "Return" << true;
    QTest::newRow("arrow") << "Right" << false;
    QTest::newRow("function key") << "F2" << false;
    QTest::newRow("Delete") << "Delete" << false;
    QTest::newRow("Insert") << "Insert" << false;
}

void SplashActivationTest::keysWhileActive() {
    QFETCH(QString, key);
    QFETCH(bool, closes);
    QPointer<korvex::SplashWindow> splash = korvex::showSplash();
    QVERIFY(QTest::qWaitForWindowActive(splash.data(), 5000));
    QVERIFY(pressKey(key));
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 5000);
    } else {
        settle();
        QVERIFY(!splash.isNull());
        QVERIFY(splash->isVisible());
    }
}

void SplashActivationTest::keysGoToTheActiveWindow() {
    QPointer<korvex::SplashWindow> splash = korvex::showSplash();
    QVERIFY(QTest::qWaitForWindowActive(splash.data(), 5000));
    QWidget mainWindow;
    mainWindow.setGeometry(20, 40, 200, 120);
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow, 5000));

    QVERIFY(pressKey(QStringLiteral("a")));
    settle();
    QVERIFY(!splash.isNull());

    // A click on a text brings the splash to the front without closing it; then keys count.
    const QLabel* name = splash->findChild<QLabel*>(QStringLiteral("lblProductName"));
    QVERIFY(clickAt(name->mapToGlobal(name->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isNull() && splash->isActiveWindow(), 5000);
    settle();
    QVERIFY(!splash.isNull());
    QVERIFY(pressKey(QStringLiteral("a")));
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 5000);
}

void SplashActivationTest::offTheTaskBar() {
    korvex::SplashWindow* splash = korvex::showSplash();
    QVERIFY(QTest::qWaitForWindowExposed(splash, 5000));
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(splash->winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    QVERIFY(xprop.waitForFinished(5000));
    QVERIFY2(xprop.readAllStandardOutput().contains("_NET_WM_STATE_SKIP_TASKBAR"),
             "no _NET_WM_STATE_SKIP_TASKBAR");
}

QTEST_MAIN(SplashActivationTest)
#include "splash_activation_test.moc"
