/*
 * Drives the bus monitor window from scripted bus traffic and checks the table, state text,
 * clipboard and exported files that come out. Reports go straight into a BusTraffic in most tests;
 * a few send them through a MainWindow that owns a ScriptedPort, which also covers shortcuts, the
 * menu and teardown. Expected rows often come from the fixed six-row mix in recordMix, so changing
 * that mix changes the expectations of the filter, copy and export tests. Two things outlive a
 * single window: the monitor opened by showBusMonitor and the filters kept for the next one. Both
 * are reset after each test, so that tests don't depend on their order.
 */
#include "bus/code_tables.h"
#include "bus/comm_event.h"
#include "bus/recording_reader.h"
#include "bus/report_explainer.h"
#include "tests/support/scripted_port.h"
#include "tests/support/traffic_feed.h"
#include "tests/ui/frames_shown.h"
#include "ui/bus_traffic.h"
#include "ui/main_window.h"
#include "ui/monitor/bus_monitor_model.h"
#include "ui/monitor/bus_monitor_view.h"
#include "ui/monitor/bus_monitor_window.h"
#include "ui/monitor/bus_state_text.h"
#include "ui/monitor/csv_text.h"
#include "ui/monitor/plain_text_lines.h"
#include "ui/secondary_windows.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

using korvex::BusMonitorModel;
using korvex::BusMonitorWindow;
using korvex::BusTraffic;
using korvex::MainWindow;
using korvex::test::framesShown;
using korvex::test::ScriptedPort;
using namespace std::string_literals;

namespace {

// Gives the first match, or null when there is none; tests also use the null to show that a window
// is gone. Qt lists hidden top-level widgets as well, so a window that was closed but not yet
// deleted is still found.
QWidget* topLevelNamed(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name))
            return widget;
    }
    return nullptr;
}

// Hidden windows count too, so a second monitor that was created but not shown would still be
// noticed.
int countTopLevelsNamed(const char* name) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == QLatin1String(name) ? 1 : 0;
    return count;
}

/// The cells of model row `row`.
QStringList rowCells(const BusMonitorModel& model, int row) {
    // Cells are appended in column order, so the result can be indexed with the model's column
    // constants, and joined with tabs it equals a copied row.
    QStringList cells;
    for (int column = 0; column < BusMonitorModel::ColumnCount; ++column)
        cells << model.index(row, column).data().toString();
    return cells;
}

// The raw text stands for the row in the filter tests: comparing the whole list checks which rows
// passed and their order at once.
QStringList rawColumn(const BusMonitorModel& model) {
    QStringList raws;
    for (int row = 0; row < model.rowCount(); ++row)
        raws << model.index(row, BusMonitorModel::RawColumn).data().toString();
    return raws;
}

/// A mix of every device and both directions.
void recordMix(BusTraffic& traffic) {
    // Row numbers matter to the callers: rows 0 and 4 are the changer's, 1 the validator's, 2 and
    // 3 belong to cashless1, and 5 is no bus report. Rows 3 and 4 are on port 2, the others on
    // port 1.
    korvex::test::received(traffic, 1, "08 50 00", "Received a Nickel, Warning Nickel Tube Low");
    korvex::test::received(traffic, 1, "30 80 09", "Received a One Dollar Bill - ($1)");
    // A sent frame is recorded as raw bytes, unlike the received reports, which are text. The
    // table shows these three bytes as "09 5A 51".
    korvex::test::sent(traffic, 1, "\x09\x5A\x51"s);
    korvex::test::received(traffic, 2, "10 00", "");
    korvex::test::received(traffic, 2, "08 52 06", "Received a Quarter");
    // The comma and the quotes give the CSV export something to quote and double, and the text
    // fits no device, so the row is listed as "unknown".
    korvex::test::received(traffic, 1, "hello, \"board\"", "");
}

/// Sets the filters a monitor keeps for the next one back to none.
void clearKeptFilters() {
    // Changing the filters of one window is enough to change what the next one starts with, so a
    // short-lived window over empty traffic does the job. Index 0 of the device box means no
    // device filter.
    BusTraffic traffic;
    BusMonitorWindow window(traffic);
    window.findChild<QComboBox*>("deviceFilter")->setCurrentIndex(0);
    window.findChild<QLineEdit*>("textFilter")->clear();
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for the slot of the same name. The class has no fields: each test builds its own traffic and
// windows.
class BusMonitorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and each data row, also after a failed check, which
    // returns from the test early and may leave a monitor open. The filters are cleared last, once
    // the windows that could hold others are gone.
    void cleanup() {
        korvex::deleteBusMonitor();
        korvex::deleteSecondaryWindows();
        clearKeptFilters();
    }

    void ctrlMBringsAnOpenMonitorToTheFront() {
        auto* window = new MainWindow(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        window->show();
        // The shortcut goes to the active window, so a key sent before activation could be lost.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        QWidget* monitor = topLevelNamed("frmBusMonitor");
        QVERIFY(monitor);
        // Activation is up to the window system and arrives through the event loop, hence the
        // retrying comparison here and below.
        QTRY_COMPARE(QApplication::activeWindow(), monitor);

        // Back to the main window: Ctrl+M there brings the same monitor back to the front.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::activeWindow(), monitor);
        // One window after two presses: the second press raised the first monitor instead of
        // making another.
        QCOMPARE(countTopLevelsNamed("frmBusMonitor"), 1);

        // A minimised monitor comes back too.
        monitor->showMinimized();
        // The main window has to be active again first, since the next key press is meant for it
        // and not for the minimised monitor.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        // Checked without waiting, so the monitor must be restored while the key press is handled;
        // only its activation may come later.
        QVERIFY(!monitor->isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), monitor);
        delete window;
    }

    void keysClose_data() {
        // The second column is the object name of the widget that has the focus. Several are tried
        // because an editing widget gets a key before its window does and could keep it for
        // itself.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Escape in the table") << QKeySequence(Qt::Key_Escape) << "busMonitorTable";
        QTest::newRow("Escape in the text filter") << QKeySequence(Qt::Key_Escape) << "textFilter";
        QTest::newRow("Ctrl+W in the table")
            << QKeySequence(Qt::CTRL | Qt::Key_W) << "busMonitorTable";
        QTest::newRow("Ctrl+W in the text filter")
            << QKeySequence(Qt::CTRL | Qt::Key_W) << "textFilter";
        QTest::newRow("Ctrl+W in the bus state")
            << QKeySequence(Qt::CTRL | Qt::Key_W) << "busState";
    }
    void keysClose() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, focus);
        BusTraffic traffic;
        recordMix(traffic);
        // The QPointer turns null when the window is destroyed, which lets the test tell a deleted
        // monitor from one that is merely hidden.
        QPointer<BusMonitorWindow> monitor = korvex::showBusMonitor(traffic);
        QVERIFY(QTest::qWaitForWindowActive(monitor));
        auto* target = monitor->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keySequence(target, keys);
        // The delete may be deferred to the event loop, so this keeps events running until the
        // pointer is null.
        QTRY_VERIFY(monitor.isNull());
    }

    void filtersAreKeptForTheNextMonitor() {
        BusTraffic traffic;
        recordMix(traffic);
        QPointer<BusMonitorWindow> first = korvex::showBusMonitor(traffic);
        // Both filters are needed to show that both are kept: "changer" alone leaves two rows of
        // the mix, and "quarter" narrows them to "08 52 06" through the message "Received a
        // Quarter".
        first->findChild<QComboBox*>("deviceFilter")->setCurrentText("changer");
        first->findChild<QLineEdit*>("textFilter")->setText("quarter");
        // While a scan runs the model holds just the matches found so far, so the rows are
        // compared after it has ended.
        QTRY_VERIFY(!first->model().isScanning());
        QCOMPARE(rawColumn(first->model()), QStringList{"08 52 06"});
        first->close();
        QTRY_VERIFY(first.isNull());

        BusMonitorWindow* second = korvex::showBusMonitor(traffic);
        QCOMPARE(second->findChild<QComboBox*>("deviceFilter")->currentText(), QString("changer"));
        QCOMPARE(second->findChild<QLineEdit*>("textFilter")->text(), QString("quarter"));
        QTRY_VERIFY(!second->model().isScanning());
        QCOMPARE(rawColumn(second->model()), QStringList{"08 52 06"});

        // Cleared filters are kept as well.
        second->findChild<QComboBox*>("deviceFilter")->setCurrentIndex(0);
        // Clearing and then deleting the monitor makes the third window start from what was kept.
        // With the second one still open, its own empty fields would prove nothing about that.
        second->findChild<QLineEdit*>("textFilter")->clear();
        korvex::deleteBusMonitor();
        BusMonitorWindow* third = korvex::showBusMonitor(traffic);
        QVERIFY(!third->model().isFiltered());
        // With no filter kept, the six rows of recordMix are back.
        QCOMPARE(third->model().rowCount(), 6);
    }

    void hasTheProgramsIcon() {
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        BusMonitorWindow* monitor = korvex::showBusMonitor(window.busTraffic());
        QVERIFY(!monitor->windowIcon().isNull());
        QCOMPARE(monitor->windowIcon().availableSizes(), window.windowIcon().availableSizes());
        // QIcon has no equality operator, so the icons are compared by their sizes and by the
        // pixels of a 32-pixel rendering.
        QCOMPARE(monitor->windowIcon().pixmap(32).toImage(),
                 window.windowIcon().pixmap(32).toImage());
    }

    // The code a row keeps comes from the row itself: two rows with one message keep
    // codes of their own, and a code gives its row's message back.
    void everyFixedRowHasACodeOfItsOwn() {
        // Each entry pairs a match, with one of its two pointers set, with the message its code
        // has to give back. Credit rows come first, then dispense, then status rows; the codes are
        // expected in this same order.
        std::vector<std::pair<korvex::CodeRowMatch, std::string_view>> rows;
        // The loop variable must be a reference: a copied row has another address, and would get
        // code 0 like the lookalikes below.
        for (const korvex::CreditRow& row : korvex::kCreditTable)
            rows.push_back({{&row, nullptr}, row.message});
        for (const korvex::StatusRow& row : korvex::kDispenseTable)
            rows.push_back({{nullptr, &row}, row.message});
        for (const korvex::StatusRow& row : korvex::kStatusTable)
            rows.push_back({{nullptr, &row}, row.message});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::uint8_t code = korvex::fixedRowCode(rows[i].first);
            // Codes start at 1 because 0 is kept for "no fixed row": the first credit row has 1,
            // and the first dispense row has the number of credit rows plus 1. A code is one byte,
            // so the three tables together can hold at most 255 rows.
            QCOMPARE(code, static_cast<std::uint8_t>(i + 1));
            QCOMPARE(korvex::fixedMessageText(code), rows[i].second);
        }
        QCOMPARE(korvex::fixedRowCode({}), std::uint8_t{0});
        QCOMPARE(korvex::fixedMessageText(0), std::string_view());
        // The last valid code equals the number of rows, so one more is the first unknown code; it
        // gives empty text rather than an error.
        QCOMPARE(korvex::fixedMessageText(static_cast<std::uint8_t>(rows.size() + 1)),
                 std::string_view());
        // A row that only looks like one of the tables' is none of them.
        const korvex::CreditRow lookalike = korvex::kCreditTable[0];
        const korvex::StatusRow statusLookalike = korvex::kStatusTable[0];
        // The copies have the same contents as a table row but another address, and the address is
        // what identifies a row.
        QCOMPARE(korvex::fixedRowCode({&lookalike, nullptr}), std::uint8_t{0});
        QCOMPARE(korvex::fixedRowCode({nullptr, &statusLookalike}), std::uint8_t{0});
    }

    void rowsOfReportsAndFramesThroughTheMainWindow() {
        auto port = std::make_unique<ScriptedPort>();
        // Ownership of the port moves into the main window on the next line; this plain pointer
        // stays usable for scripting until the window is deleted.
        ScriptedPort* scripted = port.get();
        auto* window = new MainWindow(std::move(port), {"/dev/pts/77", "sim"});
        window->showStarted();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // A report takes two steps: its text is put in the port, then the receive event tells the
        // window to fetch it.
        scripted->receive("08 50 00");
        scripted->notify(korvex::CommEvent::kReceive);
        scripted->receive("30 06 09");
        scripted->notify(korvex::CommEvent::kReceive);
        // The two clicks and the CTS change between them add one row in all, the sent frame. After
        // the Option2 click reports are recorded under port 2, as the last row shows.
        window->findChild<QAbstractButton*>("PollCardReader")->click();
        scripted->notify(korvex::CommEvent::kCtsChange);
        window->findChild<QAbstractButton*>("Option2")->click();
        scripted->receive("08 0B");
        scripted->notify(korvex::CommEvent::kReceive);

        // The monitor is opened after the traffic has passed, so its first four rows have to come
        // from what was stored, not from live updates.
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        auto* monitor = qobject_cast<BusMonitorWindow*>(topLevelNamed("frmBusMonitor"));
        QVERIFY(monitor);
        QVERIFY(!monitor->isModal());
        const BusMonitorModel& model = monitor->model();
        QCOMPARE(model.rowCount(), 4);

        const QStringList nickel = rowCells(model, 0);
        // Column 0 is the time, so mid(1, 3) takes port, direction and raw text.
        QCOMPARE(nickel.mid(1, 3), (QStringList{"1", "received", "08 50 00"}));
        QCOMPARE(nickel[BusMonitorModel::DeviceColumn], QString("changer"));
        QCOMPARE(nickel[BusMonitorModel::MessageColumn],
                 QString("Received a Nickel, Warning Nickel Tube Low"));
        // Compared with explainReport itself, using the assumed value tables, so a new wording of
        // the explanation doesn't break this test.
        QCOMPARE(nickel[BusMonitorModel::ExplanationColumn],
                 QString::fromStdString(
                     korvex::explainReport("08 50 00", korvex::ValueTables::assumed()).summary));
        // The time is that of the run, so its form is checked and not its value.
        QVERIFY(QTime::fromString(nickel[BusMonitorModel::TimeColumn], "HH:mm:ss.zzz").isValid());

        const QStringList reset = rowCells(model, 1);
        QCOMPARE(reset[BusMonitorModel::DeviceColumn], QString("validator"));
        // No fixed row knows the three bytes of "30 06 09"; the explanation tells them.
        QCOMPARE(reset[BusMonitorModel::MessageColumn], QString());
        QCOMPARE(reset[BusMonitorModel::ExplanationColumn],
                 QString::fromStdString(
                     korvex::explainReport("30 06 09", korvex::ValueTables::assumed()).summary));

        // The Peripheral ID frame in hex, as a report reads, and explained.
        const QStringList frame = rowCells(model, 2);
        QCOMPARE(frame.mid(1, 2), (QStringList{"1", "sent"}));
        // Thirty bytes, matching the explanation below: 09, then 5A 51 52 for "ZQR", twelve bytes
        // of serial number ending in 01, twelve of model name padded with zeros, and 00 01 for
        // version 0001.
        QCOMPARE(frame[BusMonitorModel::RawColumn],
                 QString("09 5A 51 52 00 00 00 00 00 00 00 00 00 00 00 01 "
                         "4B 4F 52 56 45 58 00 00 00 00 00 00 00 01"));
        QCOMPARE(frame[BusMonitorModel::DeviceColumn], QString("cashless1"));
        QCOMPARE(frame[BusMonitorModel::ExplanationColumn],
                 QString("cashless device #1: PERIPHERAL ID: manufacturer \"ZQR\", serial number "
                         "00 00 00 00 00 00 00 00 00 00 00 01, model \"KORVEX\", software "
                         "version 0001"));
        QCOMPARE(frame[BusMonitorModel::MessageColumn], QString());

        const QStringList changerReset = rowCells(model, 3);
        QCOMPARE(changerReset.mid(1, 3), (QStringList{"2", "received", "08 0B"}));
        QCOMPARE(changerReset[BusMonitorModel::MessageColumn], QString());

        // Later traffic reaches the open monitor.
        scripted->receive("08 03");
        scripted->notify(korvex::CommEvent::kReceive);
        // The table takes up new traffic some time after it is recorded, so the test waits for it
        // before counting rows.
        QVERIFY(framesShown(*monitor));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(rowCells(model, 4)[BusMonitorModel::MessageColumn],
                 QString("No credit- Code (08 03)"));

        // The monitor goes with its main window.
        delete window;
        // Not retried: the monitor must be gone by the time the main window's destructor returns.
        QVERIFY(!topLevelNamed("frmBusMonitor"));
    }

    void oneMonitorAtATime() {
        auto* window = new MainWindow(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        QAction* item = window->findChild<QAction*>("mnuBusMonitor");
        QVERIFY(item);
        item->trigger();
        QWidget* first = topLevelNamed("frmBusMonitor");
        QVERIFY(first && first->isVisible());
        // Triggering the item again with a monitor open must give the same window, checked by
        // count and by address.
        item->trigger();
        QCOMPARE(countTopLevelsNamed("frmBusMonitor"), 1);
        QCOMPARE(topLevelNamed("frmBusMonitor"), first);
        // Without a parent widget the monitor can go behind the main window, but Qt's parent-child
        // deletion doesn't reach it; its end together with the main window has to be arranged
        // separately.
        QVERIFY(first->isWindow() && !first->parentWidget());
        QCOMPARE(first->windowTitle(), QString("Bus Monitor"));

        // Tracks the first monitor through its close. The item is triggered again once it is
        // destroyed, so a remembered pointer to the old window would show up as a failure here.
        QPointer<QWidget> closed = first;
        first->close();
        QTRY_VERIFY(closed.isNull());
        item->trigger();
        QCOMPARE(countTopLevelsNamed("frmBusMonitor"), 1);
        delete window;
    }

    void filters_data() {
        // An empty device stands for index 0 of the box, no device filter. The last column lists
        // the rows of recordMix that pass, before the test adds two more.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("raws");
        const QString frame = QString("09 5A 51");
        QTest::newRow("none") << ""
                              << "" << QStringList{"08 50 00", "30 80 09", frame,
                                                   "10 00",    "08 52 06", "hello, \"board\""};
        QTest::newRow("changer") << "changer"
                                 << "" << QStringList{"08 50 00", "08 52 06"};
        QTest::newRow("validator") << "validator"
                                   << "" << QStringList{"30 80 09"};
        QTest::newRow("cashless1: the reply frames and its reports")
            << "cashless1"
            << "" << QStringList{frame, "10 00"};
        QTest::newRow("unknown: not a bus report") << "unknown"
                                                   << "" << QStringList{"hello, \"board\""};
        QTest::newRow("text in the fixed message, any case") << ""
                                                             << "nICKEL" << QStringList{"08 50 00"};
        // The space is part of the search text, so the match runs across two bytes of "08 52 06".
        QTest::newRow("text in the raw text") << ""
                                              << "52 0" << QStringList{"08 52 06"};
        QTest::newRow("device and text") << "changer"
                                         << "quarter" << QStringList{"08 52 06"};
        QTest::newRow("device and text, nothing") << "validator"
                                                  << "quarter" << QStringList{};
        QTest::newRow("a frame's bytes in hex, as shown")
            << "" << QString("5a 51") << QStringList{frame};
        // The device filter alone would also leave "10 00"; the explanation text removes it.
        QTest::newRow("a frame's explanation")
            << "cashless1"
            << "none of the reader's replies" << QStringList{frame};
    }
    void filters() {
        QFETCH(QString, device);
        QFETCH(QString, text);
        QFETCH(QStringList, raws);
        BusTraffic traffic;
        recordMix(traffic);
        BusMonitorWindow window(traffic);
        auto* devices = window.findChild<QComboBox*>("deviceFilter");
        // findText gives -1 for an unknown name, which the next line catches. Setting index -1
        // would just empty the box and hide a misspelt device.
        const int chosen = device.isEmpty() ? 0 : devices->findText(device);
        QVERIFY(chosen >= 0);
        devices->setCurrentIndex(chosen);
        window.findChild<QLineEdit*>("textFilter")->setText(text);
        // Read without waiting: the first slice of a scan is done inside the filter call, and six
        // rows are finished with it.
        QCOMPARE(rawColumn(window.model()), raws);

        // A new row that passes the filter appears; one that does not, does not.
        korvex::test::received(traffic, 1, "08 52 06", "Received a Quarter");
        korvex::test::received(traffic, 1, "60 00", "");
        // Repeats by hand which data rows let the quarter through: no filter, "changer", "52 0",
        // and "quarter" with "changer", but not "quarter" with "validator". A new data row whose
        // text matches either added report must be entered in these conditions.
        const bool quarterPasses = (device.isEmpty() || device == "changer") &&
                                   (text.isEmpty() || text == "52 0" || text == "quarter");
        const bool cashless2Passes = device.isEmpty() && text.isEmpty();
        QVERIFY(framesShown(window));
        // Without filters this is 6 + 1 + 1 = 8; for "changer" with "quarter" it is 1 + 1 + 0 = 2.
        QCOMPARE(window.model().rowCount(),
                 raws.size() + (quarterPasses ? 1 : 0) + (cashless2Passes ? 1 : 0));

        // Clearing the filter shows every row again.
        devices->setCurrentIndex(0);
        window.findChild<QLineEdit*>("textFilter")->clear();
        // The six rows of the mix and the two added since.
        QCOMPARE(window.model().rowCount(), 8);
    }

    void filterOverManyRowsScansInSlicesAndKeepsOrder() {
        BusTraffic traffic;
        // Three full slices and a remainder, so the scan needs several turns of the event loop.
        // The matching rows are those at 7, 1007, 2007 and so on.
        const int rows = static_cast<int>(3 * BusMonitorModel::kScanSlice + 17);
        for (int i = 0; i < rows; ++i)
            korvex::test::received(traffic, 1, i % 1000 == 7 ? "08 51 08" : "08 50 06", "");
        BusMonitorModel model(traffic);
        model.setFilter(std::nullopt, "51");
        // The first slice only: the window is not held up.
        QVERIFY(model.isScanning());
        // A slice of 5000, for example, covers rows 0 to 4999 and holds 5 matches, at 7 to 4007.
        // The division gives the right count as long as kScanSlice modulo 1000 is at most 7; a
        // larger remainder takes in one match more.
        QCOMPARE(model.rowCount(), static_cast<int>(BusMonitorModel::kScanSlice / 1000));
        // Arrives while older rows are still waiting to be scanned. It has to appear once, after
        // their matches, not ahead of them or twice.
        korvex::test::received(traffic, 1, "08 51 08", "");
        QTRY_VERIFY(!model.isScanning());
        // Counts the row numbers below rows that leave 7, plus the late one. With 3017 rows: (3017
        // + 992) / 1000 = 4, for 7, 1007, 2007 and 3007, and 1 more makes 5.
        const int expected = (rows + 1000 - 8) / 1000 + 1;
        QCOMPARE(model.rowCount(), expected);
        // storeRow leads from a row of the filtered model back to its number in the traffic. The
        // loop stops before the last row, the late one, whose number is the old row count.
        for (int row = 0; row + 1 < expected; ++row)
            QCOMPARE(model.storeRow(row), static_cast<std::size_t>(row * 1000 + 7));
        QCOMPARE(model.storeRow(expected - 1), static_cast<std::size_t>(rows));

        // A filter set again while a scan runs starts over, with no rows of the old one.
        model.setFilter(std::nullopt, "50 06");
        // "50 06" matches nearly all rows, so even one slice left over from it would push the
        // count far above the expected one.
        model.setFilter(std::nullopt, "51");
        QTRY_VERIFY(!model.isScanning());
        QCOMPARE(model.rowCount(), expected);
    }

    void followNewestUntilTheOperatorScrollsUp() {
        BusTraffic traffic;
        // Enough rows to overflow the window; without a scroll range, being at the end would mean
        // nothing.
        for (int i = 0; i < 500; ++i)
            korvex::test::received(traffic, 1, "08 50 06", "Received a Nickel");
        BusMonitorWindow window(traffic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* follow = window.findChild<QCheckBox*>("followNewest");
        korvex::BusMonitorView& view = window.view();
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(follow->isChecked());
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);

        // New rows keep the newest in view.
        for (int i = 0; i < 50; ++i)
            korvex::test::received(traffic, 1, "08 52 06", "Received a Quarter");
        // The scroll bar counts whole rows: its maximum is the number of rows less those that fit.
        // With 20 fitting, 550 rows give 530.
        QTRY_COMPARE(bar->maximum(), 550 - view.wholeRowsShown());
        QCOMPARE(bar->value(), bar->maximum());

        // The operator scrolls up: following stops, the view stays where it was.
        QTest::keyClick(&view, Qt::Key_PageUp);
        QVERIFY(!follow->isChecked());
        QVERIFY(!view.followsNewest());
        // New rows are added at the end, so the same scroll value means the same rows are in view.
        const int left = bar->value();
        QVERIFY(left < bar->maximum());
        for (int i = 0; i < 50; ++i)
            korvex::test::received(traffic, 1, "08 52 06", "Received a Quarter");
        QTRY_COMPARE(bar->maximum(), 600 - view.wholeRowsShown());
        QCOMPARE(bar->value(), left);

        // Turned on again, it goes to the newest row at once.
        follow->setChecked(true);
        QVERIFY(view.followsNewest());
        // Compared without waiting, because switching the box on has to scroll at once and not
        // with the next new row.
        QCOMPARE(bar->value(), bar->maximum());
    }

    void copyTheSelectedRows() {
        BusTraffic traffic;
        recordMix(traffic);
        BusMonitorWindow window(traffic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        korvex::BusMonitorView& view = window.view();
        QItemSelectionModel* selection = view.selectionModel();
        // Selected from the bottom up; copied in row order.
        selection->select(window.model().index(4, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(window.model().index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Cells are separated by tabs and each row ends with a newline, so two rows split into
        // three parts, the last one empty.
        const QString text = window.selectedRowsText();
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[0], rowCells(window.model(), 1).join('\t'));
        QCOMPARE(lines[1], rowCells(window.model(), 4).join('\t'));
        QVERIFY(lines[1].contains("\treceived\t08 52 06\tchanger\t"));

        // Ctrl+C is handled where the focus is, and the clipboard must then hold the same text as
        // selectedRowsText.
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void stateBesideTheTableFollowsTheTraffic() {
        BusTraffic traffic;
        recordMix(traffic);
        BusMonitorWindow window(traffic);
        auto* state = window.findChild<QPlainTextEdit*>("busState");
        // Read straight after construction: a monitor opened late shows the state so far without
        // waiting for another report.
        QCOMPARE(state->toPlainText(), korvex::busStateText(traffic.state()));
        korvex::test::received(traffic, 1, "08 51 03", "");
        korvex::test::received(traffic, 1, "30 06 09", "");
        QVERIFY(framesShown(window));
        QCOMPARE(state->toPlainText(), korvex::busStateText(traffic.state()));
        // Guards against both sides of the comparison above being empty.
        QVERIFY(state->toPlainText().contains("validator"));
    }

    void stateTellsAConditionEndedWhenTheDeviceGoesQuiet() {
        BusTraffic traffic;
        BusMonitorWindow window(traffic);
        auto* state = window.findChild<QPlainTextEdit*>("busState");
        korvex::test::received(traffic, 1, "08 02", "");
        QVERIFY(framesShown(window));
        QVERIFY(state->toPlainText().contains("continuing: 02h (changer payout busy)"));
        // The ending has to be absent at first, or finding it later would not show that the quiet
        // time brought it about.
        QVERIFY(!state->toPlainText().contains("ended:"));
        // No further report: the timer ends the condition once the changer has been quiet.
        QTRY_VERIFY_WITH_TIMEOUT(
            state->toPlainText().contains("ended: 02h (changer payout busy) at "), 5000);
        QVERIFY(!state->toPlainText().contains("continuing:"));
        // The traffic's own state must have ended the condition too, not just the text on display.
        QCOMPARE(state->toPlainText(), korvex::busStateText(traffic.state()));
    }

    void stateShowsOneTotalPerCurrency() {
        BusTraffic traffic;
        korvex::test::received(traffic, 1, "08 52 06", "");
        // Carries the currency, 16 43, shown as 1643h, and 03 E8, which is 1000, the value the
        // bill is counted at. It comes before "30 80" so that these values are known when the bill
        // arrives.
        korvex::test::received(
            traffic, 1,
            "30 01 16 43 03 E8 00 01 F4 00 00 FF 01 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00",
            "");
        korvex::test::received(traffic, 1, "30 80", "");
        korvex::test::received(traffic, 1, "30 81 64", "");
        const QString text = korvex::busStateText(traffic.state());
        // The coin's 0.25 uses assumed values and the bill's 1000 those of the validator, so they
        // stay on separate lines; one sum of 1000.25 would mix currencies.
        QVERIFY2(text.contains("Secure total: 0.25 (assumed values)\n"
                               "Secure total: 1000 (currency 1643h, validator SETUP)\n"),
                 qPrintable(text));
        QVERIFY2(text.contains("  coin 2: 0.25, assumed; 6 in tube; tube 1; 1 counted"),
                 qPrintable(text));
        QVERIFY2(text.contains("  bill 0: 1000; stacked 1; 1 counted"), qPrintable(text));
        // The stacker reply's "bill type 1" is no bill.
        QVERIFY2(!text.contains("bill 1:"), qPrintable(text));
    }

    void plainTextLines_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // An empty text document still has one empty block, so the first line must fill it rather
        // than follow it, or a blank line would be left on top.
        QTest::newRow("into an empty view") << QStringList{} << QStringList{"a", "b"};
        QTest::newRow("one line changes")
            << QStringList{"a", "b", "c"} << QStringList{"a", "B", "c"};
        QTest::newRow("lines added") << QStringList{"a"} << QStringList{"a", "b", "c"};
        QTest::newRow("lines removed") << QStringList{"a", "b", "c"} << QStringList{"a"};
        QTest::newRow("to nothing") << QStringList{"a", "b"} << QStringList{};
        // Joined with newlines the target is "\na\n": blank lines at the start and the end have to
        // survive.
        QTest::newRow("empty lines kept") << QStringList{"a"} << QStringList{"", "a", ""};
    }
    void plainTextLines() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QPlainTextEdit edit;
        korvex::setPlainTextLines(edit, before);
        QCOMPARE(edit.toPlainText(), before.join('\n'));
        korvex::setPlainTextLines(edit, after);
        QCOMPARE(edit.toPlainText(), after.join('\n'));
        // Updates must leave no undo steps; otherwise an undo could bring back outdated text, and
        // the history would grow with each update.
        QVERIFY(!edit.document()->isUndoAvailable());
    }

    void csvField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        // Two rules act on a field. One starting with =, +, -, @, tab or CR gets a single quote
        // mark in front; one containing a comma, double quote, CR or LF is wrapped in double
        // quotes, with inner ones doubled.
        QTest::newRow("plain") << "08 50 00"
                               << "08 50 00";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quote doubled") << "say \"hi\""
                                       << "\"say \"\"hi\"\"\"";
        QTest::newRow("CR") << "a\rb"
                            << "\"a\rb\"";
        QTest::newRow("LF") << "a\nb"
                            << "\"a\nb\"";
        QTest::newRow("spaces kept") << " a "
                                     << " a ";
        // A spreadsheet reads a cell with such a first character as a formula; the mark makes it
        // text.
        QTest::newRow("formula") << "=1+1"
                                 << "'=1+1";
        QTest::newRow("plus") << "+1"
                              << "'+1";
        QTest::newRow("minus") << "-1"
                               << "'-1";
        QTest::newRow("at") << "@SUM(1+1)*cmd|' /C calc'!A0"
                            << "'@SUM(1+1)*cmd|' /C calc'!A0";
        QTest::newRow("tab first") << "\tx"
                                   << "'\tx";
        QTest::newRow("CR first, quoted too") << "\r=x"
                                              << "\"'\r=x\"";
        // Shows the order of the two rules: the mark goes in first and ends up inside the wrapping
        // quotes. The four inner quotes are doubled after that.
        QTest::newRow("formula with a comma, quoted after the quote mark")
            << "=HYPERLINK(\"http://x\",\"y\")"
            << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        // Just the first character counts, so a sign further in brings no mark.
        QTest::newRow("sign inside kept") << "08 =50"
                                          << "08 =50";
    }
    void csvField() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(korvex::csvField(text), field);
    }

    void csvExport_data() {
        QTest::addColumn<bool>("shownOnly");
        QTest::addColumn<QStringList>("raws");
        // The raw values are written as they stand in the file, so the last one is already quoted
        // with its inner quotes doubled.
        QTest::newRow("all rows, whatever the filter")
            << false << QStringList{"08 50 00", "30 80 09", "09 5A 51",
                                    "10 00",    "08 52 06", "\"hello, \"\"board\"\"\""};
        QTest::newRow("the rows shown") << true << QStringList{"08 50 00", "08 52 06"};
    }
    void csvExport() {
        QFETCH(bool, shownOnly);
        QFETCH(QStringList, raws);
        BusTraffic traffic;
        recordMix(traffic);
        BusMonitorWindow window(traffic);
        // Set for both data rows, so that exporting all rows is shown to ignore an active filter.
        window.findChild<QComboBox*>("deviceFilter")->setCurrentIndex(1); // changer
        QTemporaryDir dir;
        const QString path = dir.filePath("monitor.csv");
        // The export returns its error message, and an empty string means success.
        QCOMPARE(window.exportCsv(path, shownOnly), QString());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        QVERIFY(content.endsWith("\r\n"));
        // The file ends with a line break, so the split leaves an empty last piece, which is
        // dropped. Splitting this way works because no field of the mix contains CR LF.
        QStringList records = content.split("\r\n");
        records.removeLast();
        QCOMPARE(records.size(), raws.size() + 1);
        QCOMPARE(records[0], QString("time,port,direction,raw,device,explanation,message"));
        for (qsizetype i = 0; i < raws.size(); ++i) {
            // Record 0 is the header, so row i of the data is record i + 1.
            const QString& record = records[i + 1];
            // yyyy-MM-ddTHH:mm:ss.zzz, then the port and direction.
            QVERIFY2(QDateTime::fromString(record.left(23), "yyyy-MM-ddTHH:mm:ss.zzz").isValid(),
                     qPrintable(record));
            QVERIFY2(record.mid(23).startsWith(",1,received,") ||
                         record.mid(23).startsWith(",2,received,") ||
                         record.mid(23).startsWith(",1,sent,"),
                     qPrintable(record));
            // The commas on both sides make sure the whole field is matched, not a part of a
            // longer one.
            QVERIFY2(record.contains("," + raws[i] + ","), qPrintable(record));
        }
        // The message contains a comma and is the last column, so its closing quote ends the
        // record.
        if (!shownOnly)
            QVERIFY(records[1].endsWith(",\"Received a Nickel, Warning Nickel Tube Low\""));

        // A file in a folder that doesn't exist can't be created, so this has to return a message.
        QCOMPARE(window.exportCsv(dir.filePath("missing/monitor.csv"), false).isEmpty(), false);
    }

    void pcapngExport_data() {
        QTest::addColumn<bool>("shownOnly");
        // The reader gives back the received reports of port 1, while the file has a packet for
        // each exported row. So six packets read back as three reports; the sent frame and the two
        // reports of port 2 make the difference.
        QTest::addColumn<QStringList>("port1Reports");
        QTest::addColumn<int>("packets");
        QTest::newRow("all rows, whatever the filter")
            << false << QStringList{"08 50 00", "30 80 09", "hello, \"board\""} << 6;
        QTest::newRow("the rows shown") << true << QStringList{"08 50 00"} << 2;
    }
    void pcapngExport() {
        QFETCH(bool, shownOnly);
        QFETCH(QStringList, port1Reports);
        QFETCH(int, packets);
        BusTraffic traffic;
        // The names are set before anything is recorded, and are looked for in the exported file
        // below.
        traffic.setPortNames({"/dev/ttyUSB0", "sim"});
        recordMix(traffic);
        BusMonitorWindow window(traffic);
        window.findChild<QComboBox*>("deviceFilter")->setCurrentIndex(1); // changer
        QTemporaryDir dir;
        const QString path = dir.filePath("monitor.pcapng");
        QCOMPARE(window.exportPcapng(path, shownOnly), QString());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // The file is read back with the program's own recording reader, so this also checks that
        // an export can be replayed.
        const auto reports = korvex::readRecording(content.toStdString());
        QVERIFY2(reports, reports ? "" : reports.error().c_str());
        QStringList read;
        for (const korvex::ReplayReport& report : *reports)
            read << QString::fromStdString(report.bytes);
        QCOMPARE(read, port1Reports);
        // One packet block (type 6) per row, walking the blocks by their lengths.
        const auto word = [&](qsizetype at) {
            // Reads a 32-bit little-endian number at a byte offset, whatever the byte order of the
            // machine running the test.
            return qFromLittleEndian<quint32>(content.constData() + at);
        };
        int blocks = 0;
        // A block starts with its type, then its total length, so a block of 28 bytes at offset 0
        // puts the next at 28. The smallest possible block has 12 bytes; the check against 12 also
        // stops the loop on a length of 0, which would otherwise never advance.
        for (qsizetype at = 0; at + 8 <= content.size() && word(at + 4) >= 12; at += word(at + 4))
            blocks += word(at) == 6 ? 1 : 0;
        QCOMPARE(blocks, packets);
        QVERIFY(content.contains("/dev/ttyUSB0") && content.contains("sim"));
        QVERIFY(content.contains("Received a Nickel, Warning Nickel Tube Low"));

        QCOMPARE(window.exportPcapng(dir.filePath("missing/monitor.pcapng"), false).isEmpty(),
                 false);
    }

    // Reports whose raw text a spreadsheet would run: in the exported file and in what Copy
    // gives, every one of them begins with the quote mark, none with the sign.
    void formulaLikeReportsAreInertInTheExportAndTheCopy() {
        const QStringList hostile{"=HYPERLINK(\"http://x/\",\"y\")", "@SUM(1+1)*cmd|' /C calc'!A0",
                                  "+1+1", "-2+3", "=cmd|' /C calc'!A0"};
        BusTraffic traffic;
        for (const QString& raw : hostile)
            korvex::test::received(traffic, 1, raw.toStdString(), "");
        BusMonitorWindow window(traffic);
        QTemporaryDir dir;
        const QString path = dir.filePath("monitor.csv");
        QCOMPARE(window.exportCsv(path, false), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        int rawCells = 0;
        for (const QString& raw : hostile) {
            const bool quoted = raw.contains(',') || raw.contains('"');
            // Builds the expected field in the same order as csvField: the mark first, then
            // doubling and wrapping. CR and LF needn't be looked for, as no report in the list has
            // them.
            QString field = "'" + raw;
            if (quoted)
                field = "\"" + field.replace("\"", "\"\"") + "\"";
            QVERIFY2(content.contains(",received," + field + ","), qPrintable(content));
            // Counts raw cells that begin with the bare sign. An unmarked cell inside double
            // quotes would escape this count, but would already have failed the check above.
            rawCells += content.count(",received," + raw.left(1));
        }
        QCOMPARE(rawCells, 0);

        window.view().selectAll();
        // Skipping empty parts drops the piece after the last newline, leaving one line per
        // report.
        const QStringList lines = window.selectedRowsText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), hostile.size());
        // Copied text gets the mark but not the CSV quoting: commas and double quotes stay as they
        // were, since tabs separate the cells here.
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i].split('\t')[BusMonitorModel::RawColumn], "'" + hostile[i]);
    }
};

// The widgets under test need a QApplication, which this main function creates. The moc include
// follows because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(BusMonitorTest)
#include "bus_monitor_test.moc"
