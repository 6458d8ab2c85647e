/*
 * Checks what an assistive technology is told about the windows: roles, names, values, places and
 * the events sent on a change. Tests build a window over a ScriptedPort or a BusTraffic, feed it
 * reports and read the result through QAccessible interfaces rather than through the widgets.
 * Those about announcements put an EventRecorder in place once the window is up, so that its list
 * starts with the change under test, and skip themselves where accessibility is not active.
 */
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "tests/support/traffic_feed.h"
#include "tests/ui/frames_shown.h"
#include "ui/bus_traffic.h"
#include "ui/connector_window.h"
#include "ui/event_log_model.h"
#include "ui/led_jump_window.h"
#include "ui/main_window.h"
#include "ui/monitor/bus_monitor_model.h"
#include "ui/monitor/bus_monitor_view.h"
#include "ui/monitor/bus_monitor_window.h"
#include "ui/results_panel.h"
#include "ui/secondary_windows.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using korvex::MainWindow;
using korvex::test::ScriptedPort;
using namespace std::string_literals;

namespace {

/// One accessibility event as it was sent.
struct SentEvent {
    // The defaults mean "not given": -1 is no row, child or change type, and an id of 0 is no
    // interface.
    QAccessible::Event type = QAccessible::InvalidEvent;
    // Compared by address to find a widget's events.
    QObject* object = nullptr;
    int changeType = -1; // a table model change's type
    int firstRow = -1;
    int lastRow = -1;
    QString text; // the text a text event inserts or removes
    int child = -1;
    QAccessible::Id id = 0; // the interface's, for one that has no object of its own
};

// Shared by recordEvent and EventRecorder, because Qt takes a plain function as its update handler
// and that has no object to keep state in.
QList<SentEvent> s_events;

// Copies the fields out, since the event belongs to its sender and need not outlive the call. It
// does not pass the event on to the handler that was there before.
void recordEvent(QAccessibleEvent* event) {
    SentEvent sent;
    sent.type = event->type();
    sent.object = event->object();
    sent.child = event->child();
    // The id stays 0 for an event with an object, and nameChanges() relies on that to leave those
    // out.
    if (!event->object())
        sent.id = event->uniqueId();
    // The type decides which subclass the event is, so it is checked before each cast. A
    // TextRemoved event matches none of the branches and keeps an empty text.
    if (event->type() == QAccessible::TableModelChanged) {
        auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
        sent.changeType = change->modelChangeType();
        sent.firstRow = change->firstRow();
        sent.lastRow = change->lastRow();
    } else if (event->type() == QAccessible::TextUpdated) {
        // An update both removes and inserts text; what is kept is the new part.
        sent.text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    } else if (event->type() == QAccessible::TextInserted) {
        sent.text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
    }
    s_events << sent;
}

/// Records every accessibility event sent while it lives. Qt sends most only while
/// accessibility is active, which takes an assistive-technology bus (run-with-atspi).
class EventRecorder {
public:
    // Starts from an empty list. Two recorders must not overlap, as they share that list and the
    // second would clear what the first has gathered.
    EventRecorder() {
        s_events.clear();
        m_previous = QAccessible::installUpdateHandler(recordEvent);
    }
    ~EventRecorder() {
        // Puts back the handler that was installed before, so that events after this go where they
        // used to.
        QAccessible::installUpdateHandler(m_previous);
        s_events.clear();
    }
    // Returned in the order sent, which lets callers compare the first and last insertion with the
    // rows they expect. Other model changes, such as removals or resets, are left out by the
    // change type.
    QList<SentEvent> rowsInserted(QObject* object) const {
        QList<SentEvent> found;
        for (const SentEvent& event : std::as_const(s_events)) {
            if (event.object == object && event.type == QAccessible::TableModelChanged &&
                event.changeType == QAccessibleTableModelChangeEvent::RowsInserted)
                found << event;
        }
        return found;
    }
    // The child indexes named in the events, in the order sent; an index of -1 stands for the
    // object itself.
    QList<int> childrenCreated(QObject* object) const {
        QList<int> found;
        for (const SentEvent& event : std::as_const(s_events)) {
            if (event.object == object && event.type == QAccessible::ObjectCreated)
                found << event.child;
        }
        return found;
    }
    // Takes in all three kinds of text event, as a view may tell of one change as an update or as
    // a removal and an insertion.
    QList<SentEvent> textChanges(QObject* object) const {
        QList<SentEvent> found;
        for (const SentEvent& event : std::as_const(s_events)) {
            if (event.object == object &&
                (event.type == QAccessible::TextUpdated ||
                 event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved))
                found << event;
        }
        return found;
    }
    /// Name changes of interfaces that have no object of their own.
    QList<QAccessible::Id> nameChanges() const {
        QList<QAccessible::Id> found;
        for (const SentEvent& event : std::as_const(s_events)) {
            if (event.type == QAccessible::NameChanged && event.id != 0)
                found << event.id;
        }
        return found;
    }

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace

// Qt Test runs the private slots as tests, in order of declaration. A slot ending in _data fills
// the table for the one of the same name, which then runs once for each row.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also when a check failed and returned early. The
    // monitor and the secondary windows are held outside the tests, so without this one test's
    // window would still be there in the next.
    void cleanup() {
        korvex::deleteBusMonitor();
        korvex::deleteSecondaryWindows();
    }

    void eventLogRowsAreListItemsNamedAsShown_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("a report") << QByteArray("08 50 00") << "08 50 00";
        QTest::newRow("a message") << QByteArray("Received a Nickel, Warning Nickel Tube Low")
                                   << "Received a Nickel, Warning Nickel Tube Low";
        // The length 8 is "08 03" with its five characters, then CR, LF and NUL; without it the
        // NUL would be lost. The name has one picture for each of the three.
        QTest::newRow("control bytes as their pictures")
            << QByteArray("08 03\r\n\0"s.data(), 8) << QString("08 03\u240D\u240A\u2400");
        QTest::newRow("high bytes as Latin-1") << QByteArray("\xE9\xFF") << QString("\u00E9\u00FF");
        QTest::newRow("an empty line") << QByteArray() << QString();
    }
    void eventLogRowsAreListItemsNamedAsShown() {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        // The line under test stands between two others, so an index that is off by one meets a
        // different name.
        window.eventLog().append("first");
        // Passed with its length so that a NUL within the line does not cut it short. The empty
        // row becomes an empty line and still has to count as a child.
        window.eventLog().append(std::string_view(line.constData(), std::size_t(line.size())));
        window.eventLog().append("last");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>("List1"));
        // A missing widget gives a null interface, and the checks that follow would dereference
        // it.
        QVERIFY(list && list->isValid());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface* item = list->child(1);
        QVERIFY(item && item->isValid());
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), name);
        QCOMPARE(item->parent(), list);
        // Parent, child and index must agree, as a screen reader walks the tree in both
        // directions.
        QCOMPARE(list->indexOfChild(item), 1);
        // The same interface each time it is asked for.
        QCOMPARE(list->child(1), item);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QString("first"));
        QCOMPARE(list->child(2)->text(QAccessible::Name), QString("last"));
        // One past the end and a negative index both give null, not an item for a row that does
        // not exist.
        QVERIFY(!list->child(3));
        QVERIFY(!list->child(-1));
        // Shown rows have their place on the screen; the point finds the row.
        const QRect place = item->rect();
        // Relies on the window being exposed: a row has a place on the screen once the view has
        // been laid out and shown.
        QVERIFY(place.isValid());
        QCOMPARE(list->childAt(place.center().x(), place.center().y()), item);

        // Appended lines are there at once; selecting one shows in its state.
        window.eventLog().append("after");
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(list->child(3)->text(QAccessible::Name), QString("after"));
        auto* view = window.findChild<QAbstractItemView*>("List1");
        view->setCurrentIndex(view->model()->index(1, 0));
        // The item was fetched before the append and is asked again here, so an interface has to
        // stay usable, and follow the selection, while the log grows.
        QVERIFY(item->state().selected);
        QVERIFY(!list->child(0)->state().selected);
    }

    void manyRowsCostNothingUntilAsked() {
        // Declared before the window so that it is destroyed after it; the view would otherwise be
        // left with a dead model.
        korvex::EventLogModel model;
        for (int i = 0; i < 200000; ++i)
            model.append("08 50 06");
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        auto* view = window.findChild<QAbstractItemView*>("List1");
        // Replaces the window's own log with the long one, so the child count is exactly the rows
        // appended above.
        view->setModel(&model);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->childCount(), 200000);
        // Asks for the last row directly, without a visit to the 199999 before it.
        QCOMPARE(list->child(199999)->text(QAccessible::Name), QString("08 50 06"));
        // Rows out of view say so.
        QVERIFY(list->child(199999)->state().invisible);
    }

    // A screen reader that visits (or is told of) every row of a log that runs for days
    // must not make the view keep an item per row: past a bound they are dropped and made
    // again when asked for.
    void itemsAskedForAreNotAllKept() {
        korvex::EventLogModel model;
        // The first row has a text of its own, so that when it is made again below it can be told
        // from the others.
        for (int i = 0; i < 20000; ++i)
            model.append(i == 0 ? "30 80 09" : "08 50 06");
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        auto* view = window.findChild<QAbstractItemView*>("List1");
        view->setModel(&model);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        // Keeps the id rather than the pointer: the interface is expected to be deleted, and an id
        // can still be looked up then, while the pointer would dangle.
        const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
        for (int row = 1; row < 20000; ++row)
            QVERIFY(list->child(row));
        // Gives anything left to the event loop its turn before the check.
        QCoreApplication::processEvents();
        // A lookup gives null once the interface has been deleted, which is the proof that it was
        // dropped.
        QVERIFY2(!QAccessible::accessibleInterface(first), "every item was kept");
        QCOMPARE(list->child(0)->text(QAccessible::Name), QString("30 80 09"));
    }

    void monitorTableIsATableOfCells() {
        korvex::BusTraffic traffic;
        korvex::test::received(traffic, 1, "08 50 00",
                               "Received a Nickel, Warning Nickel Tube Low");
        // A single zero byte, built with the s suffix because a plain literal would read as an
        // empty string. The monitor shows it as "00", while the received report keeps its own
        // text.
        korvex::test::sent(traffic, 2, "\x00"s);
        korvex::BusMonitorWindow window(traffic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&window.view());
        QVERIFY(table && table->isValid());
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), QString("Bus traffic"));
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 2);
        // The enumerator is cast because QCOMPARE wants both sides to be of one type.
        QCOMPARE(cells->columnCount(), int(korvex::BusMonitorModel::ColumnCount));
        QCOMPARE(cells->columnDescription(korvex::BusMonitorModel::RawColumn), QString("Raw"));
        QAccessibleInterface* raw = cells->cellAt(0, korvex::BusMonitorModel::RawColumn);
        QVERIFY(raw);
        QCOMPARE(raw->role(), QAccessible::Cell);
        QCOMPARE(raw->text(QAccessible::Name), QString("08 50 00"));
        QCOMPARE(cells->cellAt(0, korvex::BusMonitorModel::MessageColumn)->text(QAccessible::Name),
                 QString("Received a Nickel, Warning Nickel Tube Low"));
        QCOMPARE(cells->cellAt(1, korvex::BusMonitorModel::PortColumn)->text(QAccessible::Name),
                 QString("2"));
        QCOMPARE(cells->cellAt(1, korvex::BusMonitorModel::RawColumn)->text(QAccessible::Name),
                 QString("00"));
        QAccessibleTableCellInterface* cell = raw->tableCellInterface();
        QVERIFY(cell);
        QCOMPARE(cell->rowIndex(), 0);
        QCOMPARE(cell->columnIndex(), int(korvex::BusMonitorModel::RawColumn));
        // Children are the data cells, row by row, so a cell's index is row times ColumnCount plus
        // column. The column headers are not counted among them.
        QCOMPARE(table->childCount(), 2 * int(korvex::BusMonitorModel::ColumnCount));
        QCOMPARE(table->indexOfChild(raw), int(korvex::BusMonitorModel::RawColumn));

        QVERIFY(cells->selectRow(1));
        QCOMPARE(cells->selectedRows(), QList<int>{1});
        QVERIFY(cells->isRowSelected(1));
        // Selecting a row selects its cells too, so the first cell of row 1 has to report it.
        QVERIFY(cells->cellAt(1, 0)->tableCellInterface()->isSelected());
    }

    void newRowsAreAnnounced() {
        if (!QAccessible::isActive())
            QSKIP("accessibility is not active (run under run-with-atspi)");
        auto port = std::make_unique<ScriptedPort>();
        // The window takes ownership of the port; this pointer stays good for as long as the
        // window lives and is how the test feeds it.
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        window.showStarted();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Opened before any report arrives, so the monitor's rows start at 0.
        korvex::BusMonitorWindow* monitor = korvex::showBusMonitor(window.busTraffic());
        QVERIFY(QTest::qWaitForWindowExposed(monitor));
        auto* log = window.findChild<QAbstractItemView*>("List1");
        // Installed after both windows are exposed, so the events of building and showing them are
        // not in the list.
        const EventRecorder recorder;

        // Starting up may already have written to the log, so the rows expected are counted from
        // here and not from 0.
        const int logRows = log->model()->rowCount();
        scripted->receive("08 50 00");
        scripted->notify(korvex::CommEvent::kReceive);
        // The raw line and its message: two rows, each told once as it comes, as a table
        // model change and as a new child.
        const QList<SentEvent> logRowsInserted = recorder.rowsInserted(log);
        // Checked without waiting: the log takes its rows while notify() runs, unlike the monitor
        // further down.
        QCOMPARE(logRowsInserted.size(), 2);
        QCOMPARE(logRowsInserted[0].firstRow, logRows);
        QCOMPARE(logRowsInserted[1].lastRow, logRows + 1);
        QCOMPARE(recorder.childrenCreated(log), (QList<int>{logRows, logRows + 1}));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(log);
        QCOMPARE(list->child(logRows + 1)->text(QAccessible::Name),
                 QString("Received a Nickel, Warning Nickel Tube Low"));

        // The monitor takes the rows of a frame together.
        scripted->receive("30 06 09");
        scripted->notify(korvex::CommEvent::kReceive);
        // Two rows because the first report went to the monitor as well; both may arrive in one
        // insertion or in one each.
        QTRY_COMPARE(monitor->model().rowCount(), 2);
        const QList<SentEvent> tableRows = recorder.rowsInserted(&monitor->view());
        QVERIFY(!tableRows.isEmpty());
        // Holds for either case: the insertions together start at row 0 and end at row 1.
        QCOMPARE(tableRows.first().firstRow, 0);
        QCOMPARE(tableRows.last().lastRow, 1);
        // The newest row's first cell, once per insertion.
        const QList<int> cells = recorder.childrenCreated(&monitor->view());
        QCOMPARE(cells.size(), tableRows.size());
        // Row 1, column 0 as a child index, by the same row-by-row count as in
        // monitorTableIsATableOfCells.
        QCOMPARE(cells.last(), 1 * int(korvex::BusMonitorModel::ColumnCount));
    }

    void tableCellsHaveHeadersAndText() {
        korvex::BusTraffic traffic;
        korvex::test::received(traffic, 1, "08 50 00",
                               "Received a Nickel, Warning Nickel Tube Low");
        korvex::BusMonitorWindow window(traffic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&window.view());
        QAccessibleTableInterface* cells = table->tableInterface();
        for (int column = 0; column < korvex::BusMonitorModel::ColumnCount; ++column) {
            QAccessibleInterface* cell = cells->cellAt(0, column);
            const QList<QAccessibleInterface*> headers =
                cell->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
            QCOMPARE(headers[0]->text(QAccessible::Name), cells->columnDescription(column));
            QCOMPARE(headers[0]->parent(), table);
            // A header has the table as its parent but is not one of its counted children, so it
            // has no index there.
            QCOMPARE(table->indexOfChild(headers[0]), -1);
            QVERIFY(headers[0]->rect().isValid());
            // The same header for every row.
            QCOMPARE(headers[0],
                     cells->cellAt(0, column)->tableCellInterface()->columnHeaderCells()[0]);
        }
        QCOMPARE(cells->cellAt(0, korvex::BusMonitorModel::RawColumn)
                     ->tableCellInterface()
                     ->columnHeaderCells()[0]
                     ->text(QAccessible::Name),
                 QString("Raw"));

        QAccessibleInterface* raw = cells->cellAt(0, korvex::BusMonitorModel::RawColumn);
        QAccessibleTextInterface* text = raw->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 8);
        QCOMPARE(text->text(0, 8), QString("08 50 00"));
        // The end is exclusive: positions 3 and 4 of "08 50 00" are "50".
        QCOMPARE(text->text(3, 5), QString("50"));
        int start = -1;
        int end = -1;
        // Offset 4 is the second character of "50", so the word found has to reach back to 3. The
        // call needs both variables to write the bounds into.
        QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QString("50"));
        QCOMPARE(text->selectionCount(), 0);
        QVERIFY(text->characterRect(0).isValid());

        // The event log's rows have it too.
        MainWindow main(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        main.eventLog().append("Received a Nickel");
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(main.findChild<QWidget*>("List1"));
        QCOMPARE(list->child(0)->textInterface()->text(0, 8), QString("Received"));
    }

    void controlsAreNamed_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::newRow("event log") << "List1"
                                   << "Event log";
        QTest::newRow("debugging names") << "lstDebugging"
                                         << "Debugging names";
        QTest::newRow("debugging values") << "lstDebuggingValue"
                                          << "Debugging values";
    }
    void controlsAreNamed() {
        QFETCH(QString, object);
        QFETCH(QString, name);
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        // The widgets are found by object name, which the accessible name must not be confused
        // with: "List1" is read out as "Event log".
        QAccessibleInterface* control =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(object));
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), name);
    }

    void monitorFiltersAreNamed() {
        korvex::BusTraffic traffic;
        korvex::BusMonitorWindow window(traffic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* devices = window.findChild<QComboBox*>("deviceFilter");
        QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(devices);
        QCOMPARE(combo->role(), QAccessible::ComboBox);
        QCOMPARE(combo->text(QAccessible::Name), QString("Device filter"));
        QCOMPARE(combo->text(QAccessible::Value), QString("All devices"));
        // Entry 0 is "All devices" and entry 1 "changer". The choice has to show up in the value
        // while the name stays that of the control.
        devices->setCurrentIndex(1);
        QCOMPARE(combo->text(QAccessible::Value), QString("changer"));
        QCOMPARE(combo->text(QAccessible::Name), QString("Device filter"));
        // Its list of choices, and the action that opens it.
        QCOMPARE(combo->childCount(), 1);
        QCOMPARE(combo->child(0)->object(), devices->view());
        QCOMPARE(combo->indexOfChild(combo->child(0)), 0);
        QVERIFY(combo->actionInterface());
        QVERIFY(combo->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
        // Opens the popup the way an assistive technology would, without a mouse or key event.
        combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(devices->view()->isVisible());
        // Closed before going on, so that the open list does not stay over the window while the
        // text filter is checked.
        devices->hidePopup();

        auto* text = window.findChild<QLineEdit*>("textFilter");
        text->setText("nickel");
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(text);
        QCOMPARE(edit->text(QAccessible::Name), QString("Text filter"));
        // Gathers the names of all buttons inside the field, so a second button, or one without a
        // name, fails the comparison too.
        QStringList buttons;
        for (int i = 0; i < edit->childCount(); ++i) {
            if (edit->child(i)->role() == QAccessible::Button ||
                edit->child(i)->role() == QAccessible::PushButton)
                buttons << edit->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(buttons, QStringList{"Clear filter text"});
    }

    void windowsHaveTheWindowRole_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("bus monitor") << "frmBusMonitor";
        QTest::newRow("connector") << "frmConnector";
        QTest::newRow("LEDs and jumpers") << "frmLEDjump";
        QTest::newRow("main window") << "frmBRAXEL";
    }
    void windowsHaveTheWindowRole() {
        QFETCH(QString, window);
        MainWindow main(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        // The main window is the default; no branch below matches "frmBRAXEL".
        QWidget* shown = &main;
        if (window == "frmBusMonitor")
            shown = korvex::showBusMonitor(main.busTraffic());
        else if (window == "frmConnector")
            shown = korvex::showConnectorWindow();
        else if (window == "frmLEDjump")
            shown = korvex::showLedJumpWindow();
        // Guards the choice above: a row whose name matches no branch would otherwise check the
        // main window instead.
        QCOMPARE(shown->objectName(), window);
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(shown);
        QCOMPARE(top->role(), QAccessible::Window);
        QCOMPARE(top->text(QAccessible::Name), shown->windowTitle());
        // The monitor shows the traffic that belongs to main, so it is deleted while main still
        // exists.
        korvex::deleteBusMonitor();
    }

    void statePaneTellsOnlyWhatChanged() {
        if (!QAccessible::isActive())
            QSKIP("accessibility is not active (run under run-with-atspi)");
        korvex::BusTraffic traffic;
        // Fed before the window is made, so the state pane already has text and the next report
        // changes it instead of filling it.
        korvex::test::received(traffic, 1, "08 50 00",
                               "Received a Nickel, Warning Nickel Tube Low");
        korvex::BusMonitorWindow window(traffic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* state = window.findChild<QPlainTextEdit*>("busState");
        const QString before = state->toPlainText();
        const EventRecorder recorder;
        korvex::test::received(traffic, 1, "08 52 06", "Received a Quarter");
        // The pane follows the traffic with a delay, so its text is awaited before the events are
        // read.
        QTRY_VERIFY(state->toPlainText() != before);
        const QStringList lines = state->toPlainText().split('\n');
        const QList<SentEvent> changes = recorder.textChanges(state);
        QVERIFY(!changes.isEmpty());
        // Each change is one line of the state, not the whole text.
        for (const SentEvent& change : changes) {
            // Text taken from a document may separate lines with U+2029 instead of a newline, so
            // both are looked for.
            QVERIFY2(!change.text.contains(QChar::ParagraphSeparator) &&
                         !change.text.contains('\n'),
                     qPrintable(change.text));
            // An empty text is a removal, of which the recorder keeps no text. Otherwise it must
            // be a line of the new state, with or without its surrounding spaces.
            QVERIFY2(change.text.isEmpty() || lines.contains(change.text.trimmed()) ||
                         lines.contains(change.text),
                     qPrintable(change.text));
        }
        // Fewer changes than lines: rewriting the whole pane line by line would pass the checks
        // above but not this one.
        QVERIFY(changes.size() < lines.size());
    }

    void resultsPanelIsAPanelOfLabelledValues() {
        auto port = std::make_unique<ScriptedPort>();
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        window.showStarted();
        scripted->receive("08 90 00");
        scripted->notify(korvex::CommEvent::kReceive);
        QWidget* panel = window.findChild<QWidget*>("fraResults");
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(panel);
        QCOMPARE(frame->role(), QAccessible::Pane);
        QCOMPARE(frame->text(QAccessible::Name), QString("Results"));
        QStringList names;
        // Reads the names afresh on each try and leaves them in `names`, both for the failure
        // message and for the checks further down.
        const auto readNames = [&] {
            names.clear();
            for (int i = 0; i < frame->childCount(); ++i)
                names << frame->child(i)->text(QAccessible::Name);
            return names.contains("Status: Dispensing Nickel");
        };
        // The panel takes up a report with a delay, so the names are read again until the new
        // status is among them.
        QTRY_VERIFY2(readNames(), qPrintable(names.join(" | ")));
        for (int i = 0; i < frame->childCount(); ++i) {
            QAccessibleInterface* value = frame->child(i);
            QCOMPARE(value->role(), QAccessible::StaticText);
            QCOMPARE(value->parent(), frame);
            QCOMPARE(frame->indexOfChild(value), i);
            // A name that ends in a space would show a value that was padded for the screen and
            // not trimmed.
            QVERIFY2(!value->text(QAccessible::Name).endsWith(' '),
                     qPrintable(value->text(QAccessible::Name)));
            // Where it is painted, inside the panel, and found there.
            const QRect place = value->rect();
            QVERIFY(frame->rect().contains(place));
            QCOMPARE(frame->childAt(place.center().x(), place.center().y()), value);
        }
        // Each value once, after its field; no field stands alone.
        for (const QString& field :
             {QString("Status"), QString("Nickel"), QString("Nickel counted"), QString("$20"),
              QString("$20 counted"), QString("Secure total")})
            QCOMPARE(
                names.filter(QRegularExpression("^" + QRegularExpression::escape(field) + "(: |$)"))
                    .size(),
                1);
        QVERIFY2(names.contains("Nickel counted: 0"), qPrintable(names.join(" | ")));
        // An empty value: the field alone.
        QVERIFY2(names.contains("Nickel"), qPrintable(names.join(" | ")));
        // The panel's title is the name of the pane itself and must not be repeated as a value.
        QVERIFY(!names.contains("Results"));
        QVERIFY(names.contains("Secure total: 0.00 (assumed values)") ||
                names.contains("Secure total: 0.00"));

        // A value that ends in spaces is named without them; an empty one by its field.
        QCOMPARE(korvex::valueName("Nickel", "Nickel (Tube Low)  "),
                 QString("Nickel: Nickel (Tube Low)"));
        QCOMPARE(korvex::valueName("Nickel", ""), QString("Nickel"));
    }

    void resultsPanelTellsOfChangedValues() {
        if (!QAccessible::isActive())
            QSKIP("accessibility is not active (run under run-with-atspi)");
        auto port = std::make_unique<ScriptedPort>();
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        window.showStarted();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* panel = window.findChild<korvex::ResultsPanel*>("fraResults");
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(panel);
        const EventRecorder recorder;
        scripted->receive("08 50 00");
        scripted->notify(korvex::CommEvent::kReceive);
        // Waits for the count to reach 1, as the panel does not show a report at once.
        QTRY_COMPARE(panel->valueText(panel->valueIndex("Nickel counted")), QString("1"));
        QVERIFY(korvex::test::framesShown(window));
        // A name change for each value that changed, none for the others.
        QList<int> changed;
        for (const QAccessible::Id id : recorder.nameChanges()) {
            QAccessibleInterface* value = QAccessible::accessibleInterface(id);
            // Other controls of the window may send name changes too, and an id may no longer have
            // an interface; both are passed over.
            if (value && value->parent() == frame)
                changed << frame->indexOfChild(value);
        }
        // The order of the events is left open, so the indexes are sorted before the comparison.
        // Repeats are kept: a value announced twice would make the lists differ.
        std::sort(changed.begin(), changed.end());
        // One nickel changes these four values. They are listed in ascending order of their index
        // in the panel, to match the sorted list.
        QCOMPARE(
            changed,
            (QList<int>{panel->valueIndex("Nickel"), panel->valueIndex("Nickel fixed rows"),
                        panel->valueIndex("Nickel counted"), panel->valueIndex("Secure total")}));
    }
};

// Makes the application object and runs the slots. The class is defined in a source file, so its
// moc output has to be included after it.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
