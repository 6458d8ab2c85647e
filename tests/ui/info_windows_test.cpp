/*
 * Checks two modeless picture windows: their look, their controls, their menu, the ways to close
 * them and how they draw when enlarged. Most tests are table-driven and run the same body for both
 * windows, with small helpers hiding the difference that one window is itself the picture panel
 * and the other holds it as its client. Windows delete themselves on close, but only through a
 * queued event, so the tests flush that queue before they look for what is left. The cleanup after
 * each row does the same.
 */
#include "ui/connector_window.h"
#include "ui/led_jump_window.h"
#include "ui/picture_panel.h"
#include "ui/secondary_windows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

enum class Window { Connector, LedJump };

// Opens the window, or returns the one already open; closing() relies on both.
QWidget* show(Window window) {
    if (window == Window::Connector)
        return korvex::showConnectorWindow();
    return korvex::showLedJumpWindow();
}

// The widget that draws the picture: the connector window itself, the LED window's client.
korvex::PicturePanel* panelOf(QWidget* window) {
    if (auto* ledJump = qobject_cast<korvex::LedJumpWindow*>(window))
        return ledJump->client();
    return qobject_cast<korvex::PicturePanel*>(window);
}

// Counts hidden top-level widgets too, so a window that was closed but not yet deleted is still
// found.
int windowsNamed(const QString& name) {
    int count = 0;
    for (const QWidget* window : QApplication::topLevelWidgets())
        count += window->objectName() == name ? 1 : 0;
    return count;
}

// Carries out the deletions that closing has queued. They normally wait for control to return to
// the event loop, so without this call a closed window would still exist when the test looks.
void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

using CloseAction = std::function<void(QWidget*)>;

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(CloseAction)

class InfoWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void windows_data();
    void windows();
    void controls_data();
    void controls();
    void ledJumpMenu();
    void closing_data();
    void closing();
    void enlarged_data();
    void enlarged();
};

// Runs after every test row, so no window is carried over into the next. Closing only queues the
// deletion, which keeps the pointers in the loop valid until processDeletes().
void InfoWindowsTest::cleanup() {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->close();
    processDeletes();
}

void InfoWindowsTest::windows_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QColor>("background");
    // The picture need not match the client area: this one is 386 pixels high in a 384-pixel
    // panel, so its bottom two rows are cut off at the initial size.
    QTest::newRow("connector") << Window::Connector << "frmConnector"
                               << "Connector Information" << QSize(664, 384) << QSize(664, 386)
                               << QApplication::palette().color(QPalette::Window);
    // This picture is 24 pixels wider than the client area (634 against 610) and 14 shorter (429
    // against 443), which leaves a white strip below it.
    QTest::newRow("LED and jumper")
        << Window::LedJump << "frmLEDjump"
        << "LEDs and Jumper settings" << QSize(610, 443) << QSize(634, 429) << QColor(Qt::white);
}

void InfoWindowsTest::windows() {
    QFETCH(Window, window);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QSize, clientSize);
    QFETCH(QSize, pictureSize);
    QFETCH(QColor, background);

    QWidget* shown = show(window);
    QCOMPARE(shown->objectName(), name);
    QCOMPARE(shown->windowTitle(), title);
    QVERIFY(shown->isWindow());
    QVERIFY(shown->parentWidget() == nullptr);
    QVERIFY(!shown->isModal());
    QVERIFY(shown->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(shown->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(shown->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes would fix the window's size, and enlarged() needs it to
    // grow.
    QVERIFY(shown->minimumSize() != shown->maximumSize());

    korvex::PicturePanel* panel = panelOf(shown);
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->size(), clientSize);
    QCOMPARE(panel->picture().size(), pictureSize);
    QCOMPARE(panel->palette().color(QPalette::Window), background);

    // Only the Close button takes the focus.
    QList<QWidget*> focusable;
    // Tests the TabFocus bit, so widgets that take the focus by click alone are not counted.
    for (QWidget* child : shown->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus)
            focusable.append(child);
    QCOMPARE(focusable.count(), 1);
    QCOMPARE(focusable.first()->objectName(), QStringLiteral("Command1"));
    QVERIFY(!static_cast<QPushButton*>(focusable.first())->autoDefault());
}

void InfoWindowsTest::controls_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");

    // Places are relative to the picture panel, which controls() requires to be the parent. An
    // empty family stands for the default font, and the point size of 0 is then not compared.
    QTest::newRow("connector Close") << Window::Connector << "Command1"
                                     << "Close" << QRect(480, 320, 137, 49) << QString() << 0;
    QTest::newRow("LED and jumper Close") << Window::LedJump << "Command1"
                                          << "Close" << QRect(472, 408, 105, 33) << QString() << 0;
    QTest::newRow("LED and jumper caption")
        << Window::LedJump << "Label1"
        << "LED and Jumper Functions" << QRect(16, 408, 425, 41) << "MS Sans Serif" << 24;
}

void InfoWindowsTest::controls() {
    QFETCH(Window, window);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    QFETCH(QString, family);
    QFETCH(int, pointSize);

    QWidget* shown = show(window);
    auto* control = shown->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), panelOf(shown));
    QCOMPARE(control->geometry(), place);
    // Read as a property because the label and the buttons share no base class with a text()
    // function.
    QCOMPARE(control->property("text").toString(), text);
    if (!family.isEmpty()) {
        QCOMPARE(control->font().family(), family);
        QCOMPARE(control->font().pointSize(), pointSize);
        QVERIFY(!control->font().bold());
        QVERIFY(!control->font().italic());
        // Transparent: the picture shows through.
        QVERIFY(!control->autoFillBackground());
    } else {
        QCOMPARE(control->font(), QApplication::font(control));
    }
}

void InfoWindowsTest::ledJumpMenu() {
    korvex::LedJumpWindow* window = korvex::showLedJumpWindow();
    const QList<QAction*> menus = window->menuBar()->actions();
    QCOMPARE(menus.count(), 1);
    QCOMPARE(menus.first()->text(), QStringLiteral("&File"));
    QCOMPARE(menus.first()->menu()->objectName(), QStringLiteral("mnuFile"));
    const QList<QAction*> items = menus.first()->menu()->actions();
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.first()->objectName(), QStringLiteral("mnuClose"));
    QCOMPARE(items.first()->text(), QStringLiteral("&Close"));
    QVERIFY(items.first()->shortcut().isEmpty());

    // The stored place is the client area's, below the menu bar.
    QCOMPARE(window->client()->mapToGlobal(QPoint(0, 0)), QPoint(219, 218));
}

void InfoWindowsTest::closing_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<CloseAction>("closeIt");
    const CloseAction closeButton = [](QWidget* window) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Command1")),
                          Qt::LeftButton);
    };
    const CloseAction titleBar = [](QWidget* window) {
        window->close();
    };
    const CloseAction fileClose = [](QWidget* window) {
        window->findChild<QAction*>(QStringLiteral("mnuClose"))->trigger();
    };
    // Builds an action that focuses the Close button and presses one key on it. QPushButton
    // answers Return and Enter itself when it is default or autoDefault; the check rules that out,
    // so these rows show that the keys work without it. A failed QVERIFY leaves just this lambda,
    // and closing() then fails as well because the window still exists.
    const auto keyOnClose = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return CloseAction([key, modifiers](QWidget* window) {
            auto* close = window->findChild<QPushButton*>(QStringLiteral("Command1"));
            close->setFocus(Qt::TabFocusReason);
            QVERIFY(!close->isDefault() && !close->autoDefault());
            QTest::keyClick(close, key, modifiers);
        });
    };
    const CloseAction returnKey = keyOnClose(Qt::Key_Return, Qt::NoModifier);
    const CloseAction enterKey = keyOnClose(Qt::Key_Enter, Qt::KeypadModifier);
    const CloseAction spaceKey = keyOnClose(Qt::Key_Space, Qt::NoModifier);
    QTest::newRow("connector, Close button") << Window::Connector << closeButton;
    QTest::newRow("connector, Return on Close") << Window::Connector << returnKey;
    QTest::newRow("connector, keypad Enter on Close") << Window::Connector << enterKey;
    QTest::newRow("connector, Space on Close") << Window::Connector << spaceKey;
    QTest::newRow("LED and jumper, Return on Close") << Window::LedJump << returnKey;
    QTest::newRow("LED and jumper, keypad Enter on Close") << Window::LedJump << enterKey;
    QTest::newRow("LED and jumper, Space on Close") << Window::LedJump << spaceKey;
    QTest::newRow("connector, title bar close") << Window::Connector << titleBar;
    QTest::newRow("LED and jumper, Close button") << Window::LedJump << closeButton;
    QTest::newRow("LED and jumper, File > Close") << Window::LedJump << fileClose;
    QTest::newRow("LED and jumper, title bar close") << Window::LedJump << titleBar;
}

void InfoWindowsTest::closing() {
    QFETCH(Window, window);
    QFETCH(CloseAction, closeIt);

    // QPointer turns null when the widget is destroyed, which lets the check after
    // processDeletes() tell a deleted window from a hidden one.
    QPointer<QWidget> first = show(window);
    // Moves the LED client from (219, 218) to (259, 248), so the last check passes only if the
    // reopened window goes back to its stored place instead of keeping the moved one.
    first->move(first->pos() + QPoint(40, 30));
    QCOMPARE(show(window), first.data());
    QVERIFY(first->isVisible());
    const QString name = first->objectName();
    QCOMPARE(windowsNamed(name), 1);

    closeIt(first);
    processDeletes();
    QVERIFY(first.isNull());

    QWidget* second = show(window);
    QVERIFY(second->isVisible());
    QCOMPARE(windowsNamed(name), 1);
    if (window == Window::LedJump)
        QCOMPARE(panelOf(second)->mapToGlobal(QPoint(0, 0)), QPoint(219, 218));
}

void InfoWindowsTest::enlarged_data() {
    QTest::addColumn<Window>("window");
    QTest::newRow("connector") << Window::Connector;
    QTest::newRow("LED and jumper") << Window::LedJump;
}

void InfoWindowsTest::enlarged() {
    QFETCH(Window, window);
    QWidget* shown = show(window);
    // The connector panel grows from 664 x 384 to 864 x 534, larger than its 664 x 386 picture in
    // both directions, so the picture and its surroundings can both be sampled.
    shown->resize(shown->size() + QSize(200, 150));
    korvex::PicturePanel* panel = panelOf(shown);
    // Both images get the same format, so pixel values compare directly and alpha plays no part.
    const QImage picture = panel->picture().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(drawn.width() > picture.width() && drawn.height() > picture.height());

    // Unscaled from the top left, away from the controls drawn over it.
    for (const QPoint& point : {QPoint(0, 0), QPoint(5, 7), QPoint(120, 45), QPoint(330, 100),
                                QPoint(picture.width() - 1, 30), QPoint(200, 300)})
        QCOMPARE(drawn.pixel(point), picture.pixel(point));
    // The background colour around it.
    const QRgb background = panel->palette().color(QPalette::Window).rgb();
    // picture.width() and picture.height() are the first column and row past the picture, so a
    // stretched picture would show up there. In the LED window x = 10 also stays left of the
    // caption, which starts at x = 16.
    for (const QPoint& point :
         {QPoint(picture.width(), 10), QPoint(drawn.width() - 1, 200), QPoint(10, picture.height()),
          QPoint(drawn.width() - 1, drawn.height() - 1)})
        QCOMPARE(drawn.pixel(point), background);
}

QTEST_MAIN(InfoWindowsTest)
#include "info_windows_test.moc"
