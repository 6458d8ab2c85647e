/*
 * Drives a real MainWindow over a scripted port and checks its layout, menus, focus and key
 * handling, the port accesses it makes and the lines it logs. init() builds a new window for each
 * test row and moves the port into it, keeping a bare pointer through which the test feeds input
 * and reads accesses back; cleanup() deletes the window and checks that the port went with it.
 * Tests that look at port traffic first call start(), which shows the window, checks the accesses
 * of the initial selection and clears them, so later comparisons hold just what the test caused.
 * Input takes two steps: receive() queues text on the port and notify() tells the window about it.
 * Frames sent by the window appear in written() once a CTS change has been notified.
 */
#include "bus/bus_event.h"
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "ui/bus_traffic.h"
#include "ui/caption_frame.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"
#include "ui/wrapping_button.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

using korvex::MainWindow;
using korvex::test::ScriptedPort;

namespace {

/// A scripted port that says when it is destroyed, i.e. released with its window.
class TrackedPort : public ScriptedPort {
public:
    // The flag is borrowed and must outlive the port, because the destructor writes through it.
    // The fixture passes the address of its own member, which outlasts the window of each test.
    explicit TrackedPort(bool* destroyed)
        : m_destroyed(destroyed) {}
    ~TrackedPort() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// Returns a copy in Qt types, so QCOMPARE can print a mismatch and the list stays as it was when
// clearAccesses() runs later.
QStringList accessList(const ScriptedPort& port) {
    QStringList list;
    for (const auto& access : port.accesses())
        list << QString::fromStdString(access);
    return list;
}

// The whole list is compared, order included: the port is closed before its number changes, opened
// again, and then DTR is lowered. A second selection would give eight entries and fail, just as a
// swapped pair would.
const QStringList kSelectPort1{"PortOpen=false", "CommPort=1", "PortOpen=true", "DTREnable=false"};
const QStringList kSelectPort2{"PortOpen=false", "CommPort=2", "PortOpen=true", "DTREnable=false"};

// Radio and push buttons both take the QAbstractButton branch. A widget of another kind, such as a
// list, yields a null string, which compares equal to the "" that the data rows give for it.
QString caption(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget))
        return frame->title();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return {};
}

/// At most this many chunks flow: a pass that never yields ends there.
constexpr int kFlowLimit = 50000;

/// Makes `port` a port that always has data while `flowing` is set (up to kFlowLimit chunks):
/// before each count or read that would find nothing, the next numbered chunk ("#0000000", a
/// head no row knows) arrives. `handedOut` counts the chunks.
void keepFlowing(ScriptedPort& port, const bool& flowing, int& handedOut) {
    // The hook keeps references to the caller's variables, so clearing `flowing` stops the supply
    // at the next access without the hook being removed.
    port.onAccess([&port, &flowing, &handedOut](const std::string& access) {
        // A chunk arrives only when nothing is waiting, so the port holds at most one made here at
        // a time. Accesses other than a read or a count, such as those of a port selection, pass
        // without adding data.
        if (!flowing || handedOut >= kFlowLimit || !port.waiting().empty() ||
            (access != "Input" && access != "InBufferCount"))
            return;
        // "#" and seven digits take 8 characters plus the terminator, so 9 of the 16 bytes are
        // used. Numbers stay below kFlowLimit and never need an eighth digit, which keeps the
        // length that chunkNumber() tests for.
        char chunk[16];
        // The increment comes after the use: with handedOut at 41 the chunk is "#0000041" and the
        // counter becomes 42. The counter is therefore both the number of chunks given out and the
        // number of the next one.
        std::snprintf(chunk, sizeof chunk, "#%07d", handedOut++);
        port.receive(chunk);
    });
}

/// The number of a chunk keepFlowing() made, or -1 for any other text.
int chunkNumber(const QString& text) {
    // `ok` stays false unless toInt() runs and succeeds. "#0000041" gives 41, while "08 50 00" is
    // also 8 characters long but lacks the "#", so it gives -1.
    bool ok = false;
    const int number =
        text.startsWith(QLatin1Char('#')) && text.size() == 8 ? text.mid(1).toInt(&ok) : -1;
    return ok ? number : -1;
}

/// Counts the key presses a widget is handed and notes how many chunks had come by then.
class KeyWatch : public QObject {
public:
    // The counter is held by reference so that a press reads its current value. Qt drops an event
    // filter when the filter object is destroyed, so a KeyWatch on the stack may go before the
    // widget it watches.
    KeyWatch(QWidget* widget, const int& handedOut)
        : m_handedOut(handedOut) {
        widget->installEventFilter(this);
    }
    int presses = 0;
    // Stays -1 until a press arrives; a later press overwrites it.
    int handedOutAtPress = -1;

protected:
    // Returning false passes the event on, so the widget still handles the key as it would without
    // the watch.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
            handedOutAtPress = m_handedOut;
        }
        return false;
    }

private:
    const int& m_handedOut;
};

} // namespace

// Qt Test runs the private slots as tests, feeds each from the slot of the same name with _data,
// and calls init() and cleanup() around each data row. No window state is carried from one row to
// the next.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // A QPointer because the window can delete itself when it is closed. It then reads as null,
    // which closesMainWindow() checks and which makes the delete in cleanup() harmless.
    QPointer<MainWindow> m_window;
    // Borrowed: the window owns the port, so this pointer is valid from init() until the window is
    // destroyed.
    TrackedPort* m_port = nullptr;
    // Written by the destructor of TrackedPort, so it can be read after m_port has become invalid.
    bool m_portDestroyed = false;

    // Ends the program when nothing fits, so callers can use the result without a null check. A
    // control that has the name but is not a T counts as not found.
    template <typename T> T* control(const char* name) {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // Copies the lines out of the window's own log, not out of the list view, so tests can hold
    // the result while more lines arrive.
    QStringList log() const {
        QStringList lines;
        for (std::size_t i = 0; i < m_window->eventLog().lineCount(); ++i)
            lines << QString::fromStdString(std::string(m_window->eventLog().line(i)));
        return lines;
    }
    /// Shows the window as start-up does and forgets the accesses of the port selection.
    void start() {
        m_window->showStarted();
        // The key tests rely on QApplication::focusWidget(), which needs an active window, so
        // activation is awaited here once for all of them.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Compared before the clearing below; the other way round, a wrong first selection would
        // go unnoticed.
        QCOMPARE(accessList(*m_port), kSelectPort1);
        m_port->clearAccesses();
    }

private slots:
    void init() {
        // Reset before the new port exists, since the previous test's port has left it true.
        m_portDestroyed = false;
        auto port = std::make_unique<TrackedPort>(&m_portDestroyed);
        // Taken before the move, after which `port` is null.
        m_port = port.get();
        // The two names belong to Comm 1 and Comm 2 in that order; tooltipsNamePorts() reads them
        // back from the option buttons.
        m_window = new MainWindow(std::move(port), {"/dev/pts/77", "sim"});
    }
    void cleanup() {
        // The window goes first and takes the port with it, which the last check confirms. If the
        // test has already closed the window, this deletes null.
        delete m_window;
        // The secondary windows have no parent, so deleting the main window leaves them alive.
        // Left over, they would be found by the search in the next row of itemsShowingWindows().
        korvex::deleteSecondaryWindows();
        QVERIFY(m_portDestroyed);
    }

    void placeAndLook() {
        QCOMPARE(m_window->objectName(), QString("frmBRAXEL"));
        // The space at the end belongs to the expected title.
        QCOMPARE(m_window->windowTitle(), QString("TRIVANE Interface "));
        // closesMainWindow() depends on this attribute: without it, closing would merely hide the
        // window and the port would stay.
        QVERIFY(m_window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(m_window->font().pointSizeF(), 8.25);
        // The port is untouched until the start-up open.
        QVERIFY(m_port->accesses().empty());
        // The position can be read only once the window system has placed the window, hence the
        // wait for exposure before the global coordinates are compared.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QWidget* client = m_window->centralWidget();
        // Measured at the central widget, so the title bar, the frame and the menu bar are left
        // out of both the position and the 669 by 553 size.
        QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(38, 95));
        QCOMPARE(client->size(), QSize(669, 553));
        const QList<QSize> sizes = m_window->windowIcon().availableSizes();
        for (const int size : {16, 32, 48, 64, 72})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    // Names the control, its direct parent, its caption and its rectangle. The rectangle is
    // relative to that parent: lstDebuggingValue at x 320 in a frame at x 192 stands at x 512 of
    // the client area.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        // Twips / 15; children of fraDebugging relative to it.
        QTest::newRow("List1") << "List1"
                               << "clientArea"
                               << "" << QRect(0, 0, 185, 485);
        QTest::newRow("Option1") << "Option1"
                                 << "clientArea"
                                 << "Comm 1" << QRect(200, 360, 65, 33);
        QTest::newRow("Option2") << "Option2"
                                 << "clientArea"
                                 << "Comm 2" << QRect(200, 400, 65, 33);
        QTest::newRow("cmdExit") << "cmdExit"
                                 << "clientArea"
                                 << "EXIT" << QRect(192, 448, 113, 25);
        QTest::newRow("fraDebugging") << "fraDebugging"
                                      << "clientArea"
                                      << "Debugging Information" << QRect(192, 0, 473, 329);
        // This list shares one pixel column with lstDebugging, which covers x 216 to 320, so that
        // their borders coincide.
        QTest::newRow("lstDebuggingValue") << "lstDebuggingValue"
                                           << "fraDebugging"
                                           << "" << QRect(320, 40, 145, 69);
        QTest::newRow("lstDebugging") << "lstDebugging"
                                      << "fraDebugging"
                                      << "" << QRect(216, 40, 105, 69);
        QTest::newRow("PollCardReader")
            << "PollCardReader"
            << "fraDebugging"
            << "Respond to Request ID (09 5A 51 52 00 00 00 00 00 00 00 00 00 00 00 01 4B 4F 52 "
               "56 45 58 00 00 00 00 00 00 00 01"
            << QRect(8, 152, 441, 41);
        // The run of spaces before the bracket is part of the caption. longCaptionsWrap() expects
        // the line break to fall there and the spaces to vanish from the lines.
        QTest::newRow("diablecardreader")
            << "diablecardreader"
            << "fraDebugging"
            << "Respond to SETUP from VMC        (01 01 00 01 01 02 30 0D)"
            << QRect(8, 64, 185, 73);
        QTest::newRow("enablecardreader") << "enablecardreader"
                                          << "fraDebugging"
                                          << "Send Just Reset (00h)" << QRect(8, 16, 185, 41);
        QTest::newRow("lblDebugging")
            << "lblDebugging"
            << "fraDebugging"
            << "Comm Port Property Information" << QRect(216, 16, 249, 25);
        // The frame covers x 192 to 304 and y 336 to 440, so both option buttons lie inside it
        // although their parent is clientArea. Code that looks for the contents of the frame must
        // go by position, not by children().
        QTest::newRow("Frame2") << "Frame2"
                                << "clientArea"
                                << "CommPort Selection" << QRect(192, 336, 113, 105);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        auto* widget = m_window->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // The local `caption` hides the helper function of the same name, so the call needs the
        // leading `::`.
        QCOMPARE(::caption(widget), caption);
        QCOMPARE(widget->geometry(), geometry);
        // Without a font of its own a control follows the window's font, whose 8.25 points
        // placeAndLook() checks.
        QVERIFY2(!widget->testAttribute(Qt::WA_SetFont), "a control with a font of its own");
        // Buttons alone are asked for an accessible name; lists, the label and the frames fail the
        // cast or have no caption.
        if (!caption.isEmpty() && qobject_cast<QAbstractButton*>(widget)) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QCOMPARE(accessible->text(QAccessible::Name), caption);
        }
        // Auto-default would let a dialog-style Enter press a button that lacks focus. Radio
        // buttons fail this cast because they have no such property.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QVERIFY(!button->autoDefault() && !button->isDefault());
    }

    void stackingOrder_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("frontToBack");
        // The results panel stands behind every control of the layout.
        QTest::newRow("window") << "clientArea"
                                << QStringList{"List1",        "Option1", "Option2",   "cmdExit",
                                               "fraDebugging", "Frame2",  "fraResults"};
        QTest::newRow("fraDebugging")
            << "fraDebugging"
            << QStringList{"lstDebuggingValue", "lstDebugging",     "PollCardReader",
                           "diablecardreader",  "enablecardreader", "lblDebugging"};
    }
    void stackingOrder() {
        QFETCH(QString, parent);
        QFETCH(QStringList, frontToBack);
        auto* widget = m_window->findChild<QWidget*>(parent);
        QStringList order;
        // children() runs from back to front.
        for (QObject* child : widget->children()) {
            // Unnamed children are passed over, so the test fixes the order of the named controls
            // among themselves. Prepending turns back-to-front into front-to-back: the last child
            // visited ends up first in the list.
            if (child->isWidgetType() && !child->objectName().isEmpty())
                order.prepend(child->objectName());
        }
        QCOMPARE(order, frontToBack);
    }

    // Each frame's caption sits on its top line, as a classic group box draws it, and every
    // control inside the frame stays below that line.
    void captionsOnTheirFrameLine_data() {
        QTest::addColumn<QString>("frame");
        QTest::newRow("Debugging Information") << "fraDebugging";
        QTest::newRow("CommPort Selection") << "Frame2";
    }
    void captionsOnTheirFrameLine() {
        QFETCH(QString, frame);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        auto* box = control<korvex::CaptionFrame>(frame.toLatin1().constData());
        const int line = box->topLineY();
        const QRect caption = box->captionRect();
        // A tolerance of one pixel is needed because center() rounds to whole pixels when the
        // caption has an even height.
        QVERIFY(qAbs(caption.center().y() - line) <= 1);
        QVERIFY(caption.left() >= 0 && caption.right() < box->width());

        // The controls in the frame: its children, and the option buttons that lie in it.
        QWidget* client = m_window->centralWidget();
        // Searches the whole client area rather than the frame, because the option buttons are not
        // children of Frame2.
        for (QWidget* widget : client->findChildren<QWidget*>()) {
            // Turns a position in the client area into one in the frame, which works because the
            // frame is a direct child of the client area. Option1 at (200, 360) less Frame2 at
            // (192, 336) gives (8, 24).
            const QRect place(widget->mapTo(client, QPoint(0, 0)) - box->pos(), widget->size());
            // contains() asks for the whole rectangle, so a neighbour that merely touches or
            // overlaps the frame is left out. Unnamed widgets are inner parts of other controls
            // and are left out too.
            if (widget == box || widget->objectName().isEmpty() || !box->rect().contains(place))
                continue;
            QVERIFY2(place.top() > line + 1, qPrintable(widget->objectName()));
        }

        // Drawn: nothing above the top line; the side line runs from the top line (or the
        // caption over it) down; beside the caption the top line is there.
        const QImage image = box->grab().toImage();
        const QColor background = box->palette().color(box->backgroundRole());
        // Column 0 is looked at only if the caption starts further right; otherwise the pixel
        // could belong to the caption.
        if (caption.left() > 0)
            QCOMPARE(image.pixelColor(0, line - 2), background);
        // A caption that starts at x 0 covers the top of the side line. If its bottom is 12,
        // sideFrom is 13 and the pixel tested is at y 14; with the caption further right, the test
        // starts just under the top line instead.
        const int sideFrom = caption.left() == 0 ? caption.bottom() + 1 : line;
        QVERIFY(image.pixelColor(0, sideFrom + 1) != background);
        // Four pixels to the right of the caption leaves a small gap before the line. If that
        // point comes within two pixels of the right edge the check is skipped: in the 113 wide
        // Frame2 it must be below 111.
        const int besideCaption = caption.right() + 4;
        if (besideCaption < box->width() - 2) {
            QCOMPARE(image.pixelColor(besideCaption, line - 2), background);
            QVERIFY(image.pixelColor(besideCaption, line) != background);
        }
        // One pixel that differs from the background is enough, and `!text` in both loop
        // conditions ends the scan there.
        bool text = false;
        for (int y = caption.top(); y <= caption.bottom() && !text; ++y)
            for (int x = caption.left(); x <= caption.right() && !text; ++x)
                text = image.pixelColor(x, y) != background;
        QVERIFY(text);
    }

    // Tries one size larger and one smaller than the 669 by 553 client area. Moving or stretching
    // a control in either case would break the fixed layout that controls() lists.
    void resizeMovesNothing() {
        m_window->show();
        const QRect before = control<QWidget>("PollCardReader")->geometry();
        const QRect list = control<QWidget>("List1")->geometry();
        m_window->resize(1000, 800);
        // Lets posted layout and resize events run first; without this the old geometry could be
        // read before anything had a chance to change it.
        QCoreApplication::processEvents();
        QCOMPARE(control<QWidget>("PollCardReader")->geometry(), before);
        QCOMPARE(control<QWidget>("List1")->geometry(), list);
        m_window->resize(200, 150);
        QCoreApplication::processEvents();
        QCOMPARE(control<QWidget>("List1")->geometry(), list);
    }

    void longCaptionsWrap() {
        const QStringList setup =
            control<korvex::WrappingButton>("diablecardreader")->captionLines();
        QCOMPARE(setup.size(), 2);
        QCOMPARE(setup[0], QString("Respond to SETUP from VMC"));
        QCOMPARE(setup[1], QString("(01 01 00 01 01 02 30 0D)"));
        // Only the two ends of this caption are compared, so the break may fall anywhere among its
        // bytes and the test does not depend on the exact text width.
        const QStringList id = control<korvex::WrappingButton>("PollCardReader")->captionLines();
        QCOMPARE(id.size(), 2);
        QVERIFY(id[0].startsWith("Respond to Request ID ("));
        QVERIFY(id[1].endsWith("00 01"));
        QCOMPARE(control<korvex::WrappingButton>("enablecardreader")->captionLines(),
                 QStringList{"Send Just Reset (00h)"});
    }

    void menus() {
        struct Item {
            QString name, caption;
        };
        struct Menu {
            QString name, caption;
            QList<Item> items;
        };
        // Captions keep the "&" that marks the access key, since title() and text() return it
        // unstripped.
        const QList<Menu> expected{
            {"mnuFile", "&File", {{"mnuFileExit", "Exit"}}},
            {"mnuHelp",
             "&Help",
             {{"mnuHelpTip", "&Tips on the MDB Interface"}, {"mnuHelpAbout", "&About"}}},
            {"mnusetup",
             "&Setup",
             {{"mnufrmLEDjump", "&LEDs and Jumper Information"},
              {"mnuMode", "Mode Select"},
              {"mnuConnector", "&Connector Information"}}},
            {"mnuMDB", "&MDB Commands", {{"mnuOther", "&Other"}}},
            {"mnuView", "&View", {{"mnuBusMonitor", "Bus &Monitor"}}},
        };
        const QList<QAction*> bar = m_window->menuBar()->actions();
        // Checked before the loop, which uses the same index for both lists and would otherwise
        // run past the end of `expected`. The count of items further down does the same for the
        // inner loop, where a separator would count as an item too.
        QCOMPARE(bar.size(), expected.size());
        for (qsizetype m = 0; m < bar.size(); ++m) {
            QMenu* menu = bar[m]->menu();
            QVERIFY(menu);
            QCOMPARE(menu->objectName(), expected[m].name);
            QCOMPARE(menu->title(), expected[m].caption);
            const QList<QAction*> items = menu->actions();
            QCOMPARE(items.size(), expected[m].items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                QCOMPARE(items[i]->objectName(), expected[m].items[i].name);
                QCOMPARE(items[i]->text(), expected[m].items[i].caption);
                QVERIFY(items[i]->isEnabled() && items[i]->isVisible() && !items[i]->isChecked());
                // Just two items carry a shortcut; the empty sequence for the rest makes sure no
                // other item has gained one.
                const QKeySequence shortcut =
                    items[i]->objectName() == "mnuFileExit"     ? QKeySequence(Qt::CTRL | Qt::Key_X)
                    : items[i]->objectName() == "mnuBusMonitor" ? QKeySequence(Qt::CTRL | Qt::Key_M)
                                                                : QKeySequence();
                QCOMPARE(items[i]->shortcut(), shortcut);
            }
        }
    }

    void itemsWithoutAction_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Mode Select") << "mnuMode";
        QTest::newRow("Other") << "mnuOther";
    }
    void itemsWithoutAction() {
        QFETCH(QString, name);
        start();
        // Compared with a count taken beforehand, not with a fixed number, because menus and other
        // helper widgets are top-level widgets as well.
        const int windows = static_cast<int>(QApplication::topLevelWidgets().size());
        m_window->findChild<QAction*>(name)->trigger();
        QCoreApplication::processEvents();
        // The pointer would be null here if the item had closed and destroyed the window.
        QVERIFY(m_window);
        QVERIFY(log().isEmpty());
        QVERIFY(m_port->accesses().empty());
        QCOMPARE(static_cast<int>(QApplication::topLevelWidgets().size()), windows);
    }

    void itemsShowingWindows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("window");
        QTest::newRow("LEDs and Jumper Information") << "mnufrmLEDjump"
                                                     << "frmLEDjump";
        QTest::newRow("Connector Information") << "mnuConnector"
                                               << "frmConnector";
    }
    void itemsShowingWindows() {
        QFETCH(QString, name);
        QFETCH(QString, window);
        start();
        // Collects visible windows by object name, so a window that exists but is hidden does not
        // count. It searches again on each call, which lets the test compare the state after the
        // first and second choice.
        auto shown = [&window] {
            QList<QWidget*> found;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == window && widget->isVisible())
                    found << widget;
            return found;
        };
        m_window->findChild<QAction*>(name)->trigger();
        const QList<QWidget*> first = shown();
        QCOMPARE(first.size(), qsizetype{1});
        // Modeless and without an owner: the main window stays usable.
        QVERIFY(first.front()->parentWidget() == nullptr);
        QVERIFY(!first.front()->isModal());
        // Chosen again: the same window, no second one.
        m_window->findChild<QAction*>(name)->trigger();
        // The lists hold pointers, so equality means the very same window and not a new one that
        // looks alike.
        QCOMPARE(shown(), first);
        QVERIFY(log().isEmpty());
        QVERIFY(m_port->accesses().empty());
    }

    void itemsShowingBoxes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("Tips") << "mnuHelpTip"
                              << "Tips on the MDB Interface";
        QTest::newRow("About") << "mnuHelpAbout"
                               << "About the MDB Interface";
    }
    void itemsShowingBoxes() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        start();
        // Answers the modal box once it is up (bounded) and notes its title.
        QString shownTitle;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        // Runs every 10 ms while the box is up or awaited. With no modal widget it waits on until
        // 5 s have passed, then stops with shownTitle still empty, so the comparison fails instead
        // of the test polling for ever.
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr && clock.elapsed() < 5000)
                return;
            poll.stop();
            if (box != nullptr) {
                shownTitle = box->windowTitle();
                // Clicking OK ends the box, which lets trigger() below return. The title is noted
                // first, while the box surely still exists.
                box->button(QMessageBox::Ok)->click();
            }
        });
        // Started before the trigger, because the box must be answered from inside its own event
        // loop while trigger() is still running.
        poll.start(10);
        m_window->findChild<QAction*>(name)->trigger();
        QCOMPARE(shownTitle, title);
        QVERIFY(log().isEmpty());
        QVERIFY(m_port->accesses().empty());
    }

    void focusChain() {
        const QStringList expected{"Option1",           "Option2",        "enablecardreader",
                                   "diablecardreader",  "PollCardReader", "lstDebugging",
                                   "lstDebuggingValue", "cmdExit",        "List1"};
        QWidget* first = control<QWidget>("Option1");
        QStringList chain;
        QWidget* widget = first;
        // The focus chain is a ring, so the walk ends when it is back at Option1. `i == 0` lets it
        // start there, and the limit of 100 ends it if the ring never returns to that widget.
        for (int i = 0; i < 100 && (i == 0 || widget != first); ++i) {
            // Other widgets in the ring, such as the inner parts of a list, are skipped. An
            // expected control that is absent, repeated or out of order still shows in the
            // comparison.
            if (expected.contains(widget->objectName()))
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(chain, expected);
        for (const char* name : {"fraDebugging", "lblDebugging", "Frame2"})
            QCOMPARE(control<QWidget>(name)->focusPolicy(), Qt::NoFocus);
    }

    // Repeats what start() does, but runs the event loop before looking, so a second selection
    // that was merely queued would show up as extra accesses.
    void startSelectsComm1Once() {
        m_window->showStarted();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QCoreApplication::processEvents();
        QCOMPARE(accessList(*m_port), kSelectPort1);
        QVERIFY(control<QRadioButton>("Option1")->isChecked());
        QVERIFY(!control<QRadioButton>("Option2")->isChecked());
        QCOMPARE(QApplication::focusWidget(), control<QWidget>("Option1"));
        QVERIFY(log().isEmpty());
        QCOMPARE(control<QListWidget>("lstDebugging")->count(), 0);
        QCOMPARE(control<QListWidget>("lstDebuggingValue")->count(), 0);
    }

    // `accesses` is what the key alone causes, since start() has cleared the earlier ones. An
    // empty list therefore demands that moving the focus leaves the port alone, while an arrow key
    // must run a full selection.
    void keyboard_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("accesses");
        QTest::newRow("Down arrow selects Comm 2")
            << "Option1" << int(Qt::Key_Down) << 0 << "Option2" << kSelectPort2;
        QTest::newRow("Right arrow selects Comm 2")
            << "Option1" << int(Qt::Key_Right) << 0 << "Option2" << kSelectPort2;
        QTest::newRow("Up arrow wraps round to Comm 2")
            << "Option1" << int(Qt::Key_Up) << 0 << "Option2" << kSelectPort2;
        QTest::newRow("Tab skips the unselected option")
            << "Option1" << int(Qt::Key_Tab) << 0 << "enablecardreader" << QStringList{};
        QTest::newRow("Tab from the event log lands on the selected option")
            << "List1" << int(Qt::Key_Tab) << 0 << "Option1" << QStringList{};
        QTest::newRow("Backtab into the pair lands on the selected option")
            << "enablecardreader" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "Option1"
            << QStringList{};
        QTest::newRow("Tab from EXIT to the event log")
            << "cmdExit" << int(Qt::Key_Tab) << 0 << "List1" << QStringList{};
    }
    void keyboard() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, to);
        QFETCH(QStringList, accesses);
        start();
        // From here on `start` names the widget and hides the method, so start() has to be called
        // before this declaration.
        QWidget* start = m_window->findChild<QWidget*>(from);
        start->setFocus(Qt::TabFocusReason);
        // Checked before the key is sent; otherwise a control that refused the focus would make
        // the later result misleading.
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QCOMPARE(accessList(*m_port), accesses);
    }

    void arrowBackToComm1() {
        start();
        QTest::keyClick(control<QWidget>("Option1"), Qt::Key_Down);
        // Drops the accesses of the step to Comm 2, so the final list shows the way back alone.
        m_port->clearAccesses();
        QTest::keyClick(control<QWidget>("Option2"), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Option1"));
        QVERIFY(control<QRadioButton>("Option1")->isChecked());
        QVERIFY(!control<QRadioButton>("Option2")->isChecked());
        QCOMPARE(accessList(*m_port), kSelectPort1);
    }

    // A click on the option that is already selected must run the selection too, so the window
    // cannot rely on a change of the checked state alone.
    void mouseOnOption_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("accesses");
        QTest::newRow("unselected runs its selection once") << "Option2" << kSelectPort2;
        QTest::newRow("selected reopens its port") << "Option1" << kSelectPort1;
    }
    void mouseOnOption() {
        QFETCH(QString, option);
        QFETCH(QStringList, accesses);
        start();
        auto* button = m_window->findChild<QRadioButton*>(option);
        // A radio button takes clicks only within the click area of its style, so the click aims
        // at the left end, at (8, 16) for a button 33 high, and not at the middle of the widget.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        QCOMPARE(accessList(*m_port), accesses);
        QVERIFY(button->isChecked());
    }

    void tooltipsNamePorts() {
        QCOMPARE(control<QWidget>("Option1")->toolTip(), QString("/dev/pts/77"));
        QCOMPARE(control<QWidget>("Option2")->toolTip(), QString("sim"));
    }

    void responseButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("line");
        QTest::newRow("enablecardreader") << "enablecardreader"
                                          << "00"
                                          << "Just reset";
        QTest::newRow("diablecardreader") << "diablecardreader"
                                          << "01 01 00 01 01 02 30 0D"
                                          << "Respond to setup";
        QTest::newRow("PollCardReader")
            << "PollCardReader"
            << "09 5A 51 52 00 00 00 00 00 00 00 00 00 00 00 01 4B 4F 52 56 45 58 00 00 00 00 00 "
               "00 00 01"
            << "Respond to Request ID";
    }
    void responseButtons() {
        QFETCH(QString, button);
        QFETCH(QString, frame);
        QFETCH(QString, line);
        start();
        auto* widget = control<QPushButton>(button.toLatin1().constData());
        // Space on the focused button, as the operator presses it.
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Space);
        // The line is logged and DTR raised by the press itself, before the board has answered
        // with CTS.
        QCOMPARE(log(), QStringList{line});
        QCOMPARE(accessList(*m_port), QStringList{"DTREnable=true"});
        m_port->notify(korvex::CommEvent::kCtsChange);
        // One entry means the frame went out in a single write, not byte by byte.
        QCOMPARE(m_port->written().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(korvex::test::hex(m_port->written()[0])), frame);
        // Enter on a control that is not a button presses nothing: there is no default button.
        control<QWidget>("List1")->setFocus();
        QTest::keyClick(control<QWidget>("List1"), Qt::Key_Return);
        QCOMPARE(log(), QStringList{line});
    }

    // The wait for CTS runs on the window's event loop: 3 s after a press with no CTS change,
    // one line, and the frame still goes out when CTS changes later.
    void noCtsChange_data() {
        // An errno value for the attempt to raise DTR, with 0 for no failure.
        QTest::addColumn<int>("dtrFailure");
        QTest::addColumn<QStringList>("lines");
        const QString noCts = "Communications Error, No CTS change from the board in 3 s; ";
        // The first row expects two lines. The second expects three, since the DTR error is logged
        // ahead of the normal line and the later message names its cause; ENOTTY is the 25 in the
        // text on Linux.
        QTest::newRow("DTR raised")
            << 0 << QStringList{"Respond to setup", noCts + "the frame is still waiting - 8030"};
        QTest::newRow("no modem lines")
            << int(ENOTTY)
            << QStringList{"Error In responding to setup, Inappropriate ioctl for device - 25",
                           "Respond to setup",
                           noCts + "the port has no modem lines (DTR/CTS); the frame is still "
                                   "waiting - 8030"};
    }
    void noCtsChange() {
        QFETCH(int, dtrFailure);
        QFETCH(QStringList, lines);
        start();
        // Set after start(), whose port selection accesses DTREnable as well and must succeed.
        if (dtrFailure != 0)
            m_port->fail("DTREnable", 0, dtrFailure, "Inappropriate ioctl for device");
        control<QPushButton>("diablecardreader")->click();
        // Waits by the number of lines, with 20 s as a generous bound for a message due after 3 s,
        // and keeps the event loop running meanwhile. The texts are compared afterwards, so a
        // wrong one is reported rather than timed out.
        QTRY_COMPARE_WITH_TIMEOUT(log().size(), lines.size(), 20000);
        QCOMPARE(log(), lines);
        // The reported timeout has not dropped the frame: a late CTS change still sends it, once.
        m_port->notify(korvex::CommEvent::kCtsChange);
        QCOMPARE(m_port->written().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(korvex::test::hex(m_port->written()[0])),
                 QString("01 01 00 01 01 02 30 0D"));
    }

    // Return, the keypad's Enter and Space press the focused command button, once per key;
    // none of them is ever the default button.
    void buttonKeys_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QStringList>("lines");
        // Combined with the keys below this gives 4 times 3, or 12 rows, and the Ctrl+Return row
        // makes 13. EXIT expects no log line.
        const struct {
            const char* name;
            QStringList lines;
        } buttons[] = {{"enablecardreader", {"Just reset"}},
                       {"diablecardreader", {"Respond to setup"}},
                       {"PollCardReader", {"Respond to Request ID"}},
                       {"cmdExit", {}}};
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                    {"Space", Qt::Key_Space, Qt::NoModifier}};
        for (const auto& button : buttons)
            for (const auto& key : keys)
                QTest::addRow("%s, %s", button.name, key.name)
                    << button.name << int(key.key) << int(key.modifiers) << 1 << button.lines;
        // Return must be handled without modifiers other than the keypad's, so that combinations
        // stay free for shortcuts.
        QTest::newRow("enablecardreader, Ctrl+Return presses nothing")
            << "enablecardreader" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0
            << QStringList{};
    }
    void buttonKeys() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, presses);
        QFETCH(QStringList, lines);
        start();
        auto* widget = control<QPushButton>(button.toLatin1().constData());
        widget->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), widget);
        // Counts clicks as well as log lines, because EXIT logs nothing and a double press must
        // not pass unseen.
        QSignalSpy clicked(widget, &QAbstractButton::clicked);
        QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), presses);
        QCOMPARE(log(), lines);
        // controls() makes this check on a fresh window; here one button has held the focus and
        // handled a key, which is when a default button would turn up.
        for (auto* other : m_window->findChildren<QPushButton*>())
            QVERIFY2(!other->isDefault() && !other->autoDefault(), qPrintable(other->objectName()));
    }

    void receivedTrafficReachesListAndDebuggingRows() {
        start();
        m_port->receive("08 50 00");
        m_port->notify(korvex::CommEvent::kReceive);
        // A received message gives two lines, first the text as it came and then its meaning.
        QCOMPARE(log(), (QStringList{"08 50 00", "Received a Nickel, Warning Nickel Tube Low"}));
        // Reads through the view's model to show that the list on screen agrees with the window's
        // log, row for row.
        auto* model = control<QAbstractItemView>("List1")->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(1, 0).data().toString(),
                 QString("Received a Nickel, Warning Nickel Tube Low"));
        auto* values = control<QListWidget>("lstDebuggingValue");
        // startSelectsComm1Once() finds this list empty, so its three rows come with the first
        // received data.
        QCOMPARE(values->count(), 3);
        QCOMPARE(values->item(0)->text(), QString("0"));
        QCOMPARE(control<QListWidget>("lstDebugging")->count(), 0);
    }

    // A port that never runs dry: each receive notification works a slice, then the event
    // loop runs (a timer fires, a key press is taken) and the pass goes on where it stopped.
    // Every chunk is logged once, in order, or shown on debugging row 2 (its further read).
    void floodYieldsToTheEventLoopAndLosesNothing() {
        start();
        bool flowing = true;
        int handedOut = 0;
        keepFlowing(*m_port, flowing, handedOut);
        auto* values = control<QListWidget>("lstDebuggingValue");
        std::set<int> shownOnRow2;
        // Row 2 exists only after the first read has filled the list, hence the count check. Text
        // that is no chunk adds -1 to the set, which does no harm because the lookups at the end
        // start from 0.
        connect(values->model(), &QAbstractItemModel::dataChanged, this, [&] {
            if (values->count() > 2)
                shownOnRow2.insert(chunkNumber(values->item(2)->text()));
        });
        std::vector<int> handedOutAtTimer;
        QTimer timer;
        // Notes how far the flow had come at each tick, so the entries can later be compared with
        // the state after the notification.
        connect(&timer, &QTimer::timeout, this, [&] { handedOutAtTimer.push_back(handedOut); });
        timer.start(1);
        QWidget* list = control<QWidget>("List1");
        KeyWatch keys(list, handedOut);
        // Posted, not sent, so it is delivered only when the event loop gets its turn. Qt takes
        // ownership of the event and deletes it.
        QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, {}));

        m_port->notify(korvex::CommEvent::kReceive);
        // The notification came back with the port still full: only a resume goes on.
        QVERIFY(handedOut > 0 && handedOut < kFlowLimit);
        const int afterNotification = handedOut;
        // Waits for three ticks, the key press and at least one chunk handed out after that press;
        // the last condition shows that the pass resumed once the key had been served.
        QTRY_VERIFY_WITH_TIMEOUT(handedOutAtTimer.size() >= 3 && keys.presses == 1 &&
                                     handedOut > keys.handedOutAtPress,
                                 10000);
        flowing = false;
        // Final from here on: with `flowing` false the hook adds nothing, so the counter no longer
        // moves.
        const int total = handedOut;
        // The pass has run out when its last access was a count and nothing is left waiting.
        // Stopping earlier could leave the last chunk unlogged.
        QTRY_VERIFY(!m_port->accesses().empty() && m_port->accesses().back() == "InBufferCount" &&
                    m_port->waiting().empty());
        timer.stop();

        // The timer and the key were served while chunks kept coming, between slices.
        QVERIFY(handedOutAtTimer.front() >= afterNotification);
        // More chunks at the third tick than at the first means that work went on between ticks,
        // not in one stretch before them.
        QVERIFY(handedOutAtTimer[2] > handedOutAtTimer[0]);
        QVERIFY(keys.handedOutAtPress > 0 && keys.handedOutAtPress < total);
        // Every line is a chunk, in the order the port gave them, none twice; with the
        // chunks shown on row 2 they are all there.
        const QStringList lines = log();
        // Starting at -1 makes the strict comparison below reject a line that is no chunk, as -1
        // is not greater than -1, along with duplicates and lines out of order.
        int previous = -1;
        std::set<int> seen = shownOnRow2;
        for (const QString& line : lines) {
            const int number = chunkNumber(line);
            QVERIFY2(number > previous, qPrintable(line));
            previous = number;
            seen.insert(number);
        }
        // A chunk may be in the log, on row 2 or in both, since the set merges them; one found in
        // neither place was lost.
        for (int number = 0; number < total; ++number)
            QVERIFY2(seen.count(number) == 1, qPrintable(QString::number(number)));
        // Keeps row 2 from accounting for most of the flow: out of 1000 chunks at least 500 must
        // be log lines.
        QVERIFY(lines.size() >= total / 2);
    }

    // A port selection while a yielded pass waits to go on closes that port: the rest of the
    // pass does not run on the newly opened one.
    void aSelectionDropsTheYieldedPass() {
        start();
        bool flowing = true;
        int handedOut = 0;
        keepFlowing(*m_port, flowing, handedOut);
        m_port->notify(korvex::CommEvent::kReceive);
        // Stopped before the click, so the accesses of the selection bring in no more chunks.
        flowing = false;
        control<QAbstractButton>("Option2")->click();
        // The fake keeps what the closed port held; a real close drops it.
        m_port->dropWaiting();
        // Queued without a notification, as bait: a leftover pass would read it during the wait
        // below.
        m_port->receive("08 50 00");
        // The notification has left many accesses before the selection, so the comparison starts
        // at the last close. Nothing may follow the four steps, which shows that no read slipped
        // in behind them.
        QCOMPARE(accessList(*m_port).mid(accessList(*m_port).lastIndexOf("PortOpen=false")),
                 kSelectPort2);
        m_port->clearAccesses();
        const QStringList before = log();
        // Runs the event loop for 50 ms, giving a resume that was still queued the chance to show
        // itself.
        QTest::qWait(50);
        QCOMPARE(accessList(*m_port), QStringList());
        QCOMPARE(log(), before);
        // The next notification takes what the new port holds.
        m_port->notify(korvex::CommEvent::kReceive);
        // Cuts off the lines logged earlier and compares the new ones alone.
        QCOMPARE(log().mid(before.size()),
                 (QStringList{"08 50 00", "Received a Nickel, Warning Nickel Tube Low"}));
    }

    // A row's port, in the monitor and the files, is the port that read or wrote it: the
    // port's own number then, not the option shown selected.
    void trafficCarriesThePortThatReadOrWroteIt_data() {
        QTest::addColumn<bool>("selectComm2");
        QTest::addColumn<bool>("numberRefused");
        QTest::addColumn<int>("port");
        QTest::newRow("Comm 1") << false << false << 1;
        QTest::newRow("Comm 2") << true << false << 2;
        QTest::newRow("Comm 2 shown, its number refused") << true << true << 1;
    }
    void trafficCarriesThePortThatReadOrWroteIt() {
        QFETCH(bool, selectComm2);
        QFETCH(bool, numberRefused);
        QFETCH(int, port);
        start();
        // Set after start(), whose own selection also assigns CommPort. The port then keeps number
        // 1 while the window shows Comm 2, which tells the two apart.
        if (numberRefused)
            m_port->failFromNow("CommPort", 1, EBUSY, "Device or resource busy");
        if (selectComm2)
            control<QAbstractButton>("Option2")->click();
        QCOMPARE(control<QAbstractButton>("Option2")->isChecked(), selectComm2);
        // Serves as the context of the connection, which ends with this local object. The window
        // lives on until cleanup(), when `recorded` is long gone.
        QObject receiver;
        std::vector<std::pair<int, korvex::Direction>> recorded;
        connect(&m_window->busTraffic(), &korvex::BusTraffic::recorded, &receiver,
                [&recorded](const korvex::BusEvent& event) {
                    recorded.emplace_back(event.port, event.direction);
                });

        m_port->receive("08 50 00");
        m_port->notify(korvex::CommEvent::kReceive);
        // The press alone sends nothing, so the Sent event is recorded after the CTS change that
        // follows, behind the Received one.
        control<QAbstractButton>("enablecardreader")->click();
        m_port->notify(korvex::CommEvent::kCtsChange);

        const std::vector<std::pair<int, korvex::Direction>> expected{
            {port, korvex::Direction::Received}, {port, korvex::Direction::Sent}};
        QVERIFY(recorded == expected);
    }

    void closesMainWindow_data() {
        // Holds the object name of the control that gets Ctrl+X, or "menu" or "close" for the two
        // ways that need no key.
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+X in the event log") << "List1";
        QTest::newRow("Ctrl+X in lstDebuggingValue") << "lstDebuggingValue";
        QTest::newRow("Ctrl+X on Comm 1") << "Option1";
        QTest::newRow("File > Exit") << "menu";
        QTest::newRow("close button") << "close";
    }
    void closesMainWindow() {
        QFETCH(QString, how);
        start();
        if (how == "menu") {
            m_window->findChild<QAction*>("mnuFileExit")->trigger();
        } else if (how == "close") {
            m_window->close();
        } else {
            QWidget* focus = m_window->findChild<QWidget*>(how);
            // The key goes to a focused control to show that the shortcut works from there and is
            // not swallowed by the list or the option.
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
        }
        // Closing only schedules the deletion. This call carries it out at once, without waiting
        // for the event loop, so the pointer can be checked next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_window);
        // No handler closes the port: it goes with the window.
        QVERIFY(m_portDestroyed);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
