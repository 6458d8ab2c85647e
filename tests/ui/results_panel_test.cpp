/*
 * Checks the results panel inside a real main window that is fed by a scripted port instead of a
 * serial line. Reports go in as hex text followed by a receive event, and the tests wait for the
 * display frames to pass before they read the panel. Values are looked up by field name, which
 * gives an index used for the text, the place on screen and the accessible child alike. The tests
 * cover layout and focus, tooltips for cut values, and the texts, tallies and totals that
 * sequences of reports produce.
 */
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "tests/ui/frames_shown.h"
#include "ui/main_window.h"
#include "ui/results_panel.h"
#include "ui/secondary_windows.h"

#include <QAccessible>
#include <QToolTip>
#include <QtTest>

using korvex::MainWindow;
using korvex::test::ScriptedPort;

namespace {

// Each name is also the stem of two more fields, made by adding " fixed rows" and " counted", so a
// spelling here must match the panel's exactly.
const QStringList kNames{
    "Nickel", "Dime", "Quarter", "Canadian Dollar", "Canadian Two Dollar", "$1", "$2",
    "$5",     "$10",  "$20"};

/// What the panel shows for `field`, and what assistive technology reads for it.
struct Shown {
    // Stays false when the field or its accessible child is missing, which keeps a missing value
    // apart from one that is present but empty.
    bool found = false;
    QString text;
    QString name;
};
// The same index serves the panel and its accessibility interface, so the accessible children must
// stand in the same order as the values.
Shown shownValue(korvex::ResultsPanel& panel, const QString& field) {
    const int index = panel.valueIndex(field);
    QAccessibleInterface* value = QAccessible::queryAccessibleInterface(&panel)->child(index);
    if (index < 0 || !value)
        return {};
    return {true, panel.valueText(index), value->text(QAccessible::Name)};
}

} // namespace

class ResultsPanelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row, so no secondary window is
    // carried over into the next one.
    void cleanup() { korvex::deleteSecondaryWindows(); }

    void placeAndFocus() {
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        auto* panel = window.findChild<korvex::ResultsPanel*>("fraResults");
        QVERIFY(panel);
        QCOMPARE(panel->parentWidget()->objectName(), QString("clientArea"));
        // In the free area: below fraDebugging, right of Frame2 and EXIT, inside the client.
        const QRect area = panel->geometry();
        QVERIFY(area.top() >= window.findChild<QWidget*>("fraDebugging")->geometry().bottom());
        QVERIFY(area.left() >= window.findChild<QWidget*>("Frame2")->geometry().right());
        QVERIFY(area.left() >= window.findChild<QWidget*>("cmdExit")->geometry().right());
        QVERIFY(QRect(QPoint(0, 0), MainWindow::kClientSize).contains(area));
        // A floor on the size: a panel squeezed into a corner would meet the position checks above
        // and still be too small to use.
        QVERIFY(area.width() >= 340 && area.height() >= 200);
        // Read-only: nothing in it takes the focus.
        QCOMPARE(panel->focusPolicy(), Qt::NoFocus);
        for (QWidget* child : panel->findChildren<QWidget*>())
            QCOMPARE(child->focusPolicy(), Qt::NoFocus);
        // Every value shows whole inside the panel.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The field name is the failure message, so a value that sticks out is identified at once.
        for (int i = 0; i < panel->valueCount(); ++i)
            QVERIFY2(panel->rect().contains(panel->valueRect(i)), qPrintable(panel->valueField(i)));
    }

    // A value wider than its column ends in "..." and shows whole as its tooltip; one that fits
    // has none.
    void aCutValueShowsWholeAsItsTooltip() {
        auto port = std::make_unique<ScriptedPort>();
        // The window takes ownership of the port, so a plain pointer is kept to feed it. It is
        // good only as long as the window lives.
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        scripted->receive("08 42 15");
        scripted->notify(korvex::CommEvent::kReceive);
        // The panel takes on new values with a display frame rather than at once, so the text is
        // read only after this wait.
        QVERIFY(korvex::test::framesShown(window));
        auto* panel = window.findChild<korvex::ResultsPanel*>("fraResults");
        // Sends the tooltip event straight to the panel at the centre of the value, so the test
        // depends on neither the real mouse pointer nor the hover delay.
        const auto hover = [panel](const QString& field) {
            const QRect place = panel->valueRect(panel->valueIndex(field));
            QHelpEvent help(QEvent::ToolTip, place.center(), panel->mapToGlobal(place.center()));
            QApplication::sendEvent(panel, &help);
        };
        const int quarter = panel->valueIndex("Quarter");
        const QString whole = "Quarter received (Tube Full)";
        QCOMPARE(panel->valueText(quarter), whole);
        // Whether the text is cut depends on the font in use, so the tooltip is expected only
        // where the text measures wider than its place.
        if (panel->fontMetrics().horizontalAdvance(whole) > panel->valueRect(quarter).width()) {
            hover("Quarter");
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), whole);
        }
        // A short tally fits its column, so hovering over it must also take down a tooltip left
        // from the value before.
        hover("Quarter counted");
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void showsTheResults_data() {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QString>("status");
        // "NAME=ROW TEXT=FIXED ROWS=COUNTED" for each denomination that a fixed row named or
        // the bus state counted; the others stay empty, 0, 0.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("total");

        QTest::newRow("nothing yet") << QStringList{} << "" << QStringList{} << "0.00";
        QTest::newRow("a nickel to its tube")
            << QStringList{"08 50 00"} << "" << QStringList{"Nickel=Nickel (Tube Low)=1=1"}
            << "0.05 (assumed values)";
        // Both reports are quarters with a fixed row, so both tallies reach 2 and the total is 2 x
        // 0.25 = 0.50, while the row text is just the last one.
        QTest::newRow("two quarters, the row text of the last")
            << QStringList{"08 42 4B", "08 42 15"} << ""
            << QStringList{"Quarter=Quarter received (Tube Full)=2=2"} << "0.50 (assumed values)";
        // 0.10 + 20.00 + 2.00 makes 22.10. The closing status report changes the status and adds
        // no money.
        QTest::newRow("coins and bills, then a status")
            << QStringList{"08 51 08", "30 84 09", "08 45 00", "30 03"} << "Validator Busy"
            << QStringList{"Dime=Dime received =1=1", "$20=$20=1=1",
                           "Canadian Two Dollar=Canadian Two Dollar=1=1"}
            << "22.10 (assumed values)";
        QTest::newRow("a dispense sets the status, counts nothing")
            << QStringList{"08 52 06", "08 92 06"} << "Dispensing Quarter"
            << QStringList{"Quarter=Quarter =1=1"} << "0.25 (assumed values)";
        // The counted tallies count what the total counts, whether a fixed row knows the report
        // or not; a report that may answer another command counts nowhere.
        QTest::newRow("a tube count no row knows: counted, no fixed row")
            << QStringList{"08 50 05"} << "" << QStringList{"Nickel==0=1"}
            << "0.05 (assumed values)";
        QTest::newRow("a rejected coin: no money")
            << QStringList{"08 70 06"} << "Nickel rejected" << QStringList{} << "0.00";
        // Three quarters and two dollars make 0.75 + 2.00 = 2.75, though just one report of each
        // has a fixed row. The last two reports add nothing to the total.
        QTest::newRow("quarters, dollars and a stacker reply")
            << QStringList{"08 52 1E", "08 52 1E", "08 52 06", "30 80 09",
                           "30 80",    "30 90",    "30 81 64"}
            << "" << QStringList{"Quarter=Quarter =1=3", "$1=$1=1=2"} << "2.75 (assumed values)";
        // The order of reports matters. The first quarter comes before any SETUP reply and keeps
        // its assumed 0.25; the second comes after the changer's reply and counts 0.20. The dollar
        // falls under the validator's currency, so three sums stand side by side and are never
        // added together.
        QTest::newRow("values of two SETUP replies: one total per currency")
            << QStringList{"08 52 06",
                           "08 03 19 78 05 02 00 07 01 02 04 0A 14 28 00 00 00 00 00 00 00 00 00 "
                           "00",
                           "08 52 06",
                           "30 01 16 43 00 64 02 01 F4 00 00 FF 01 00 00 00 00 00 00 00 00 00 00 "
                           "00 00 00 00 00",
                           "30 80"}
            << "" << QStringList{"Quarter=Quarter =2=2", "$1==0=1"}
            << "0.25 (assumed values); 0.20 (currency 1978h, changer SETUP); 1.00 (currency "
               "1643h, validator SETUP)";
    }
    void showsTheResults() {
        QFETCH(QStringList, reports);
        QFETCH(QString, status);
        QFETCH(QStringList, rows);
        QFETCH(QString, total);
        auto port = std::make_unique<ScriptedPort>();
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        for (const QString& report : reports) {
            scripted->receive(report.toStdString());
            scripted->notify(korvex::CommEvent::kReceive);
        }
        QVERIFY(korvex::test::framesShown(window));
        auto* panel = window.findChild<korvex::ResultsPanel*>("fraResults");

        const Shown statusShown = shownValue(*panel, "Status");
        QVERIFY(statusShown.found);
        QCOMPARE(statusShown.text, status);
        // An empty value leaves the bare field name, without a trailing colon.
        QCOMPARE(statusShown.name, status.isEmpty() ? QString("Status") : "Status: " + status);

        // All the names are checked, not just those in the row, so a report counted under the
        // wrong denomination fails too.
        for (const QString& name : kNames) {
            QString rowText;
            QString fixedRows = "0";
            QString tally = "0";
            for (const QString& row : rows) {
                // Splitting keeps empty parts: "$1==0=1" gives an empty row text, 0 fixed rows and
                // 1 counted.
                const QStringList parts = row.split('=');
                if (parts[0] == name) {
                    rowText = parts[1];
                    fixedRows = parts[2];
                    tally = parts[3];
                }
            }
            const Shown text = shownValue(*panel, name);
            const Shown fixed = shownValue(*panel, name + " fixed rows");
            const Shown count = shownValue(*panel, name + " counted");
            QVERIFY(text.found && fixed.found && count.found);
            QCOMPARE(text.text, rowText);
            QCOMPARE(fixed.text, fixedRows);
            QCOMPARE(count.text, tally);
            QCOMPARE(count.name, name + " counted: " + tally);
            QCOMPARE(fixed.name, name + " fixed rows: " + fixedRows);
            // Named without the spaces that end some fixed row texts ("Dime received ").
            QString value = rowText;
            while (value.endsWith(' '))
                value.chop(1);
            // "Dime received " is shown with its final space but read out as "Dime: Dime
            // received".
            QCOMPARE(text.name, value.isEmpty() ? name : name + ": " + value);
        }

        const Shown totalShown = shownValue(*panel, "Secure total");
        QVERIFY(totalShown.found);
        QCOMPARE(totalShown.text, total);
        // Unlike the status, the total is never empty here: with nothing counted it reads "Secure
        // total: 0.00".
        QCOMPARE(totalShown.name, "Secure total: " + total);
    }
};

QTEST_MAIN(ResultsPanelTest)
#include "results_panel_test.moc"
