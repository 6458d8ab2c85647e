#include "tests/support/scripted_port.h"
#include "ui/bus_monitor_model.h"
#include "ui/bus_monitor_view.h"
#include "ui/bus_monitor_window.h"
#include "ui/bus_traffic.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"

#include <QAccessible>
#include <QtTest>

using korvex::MainWindow;
using korvex::test::ScriptedPort;
using namespace std::string_literals;

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { korvex::deleteSecondaryWindows(); }

    void eventLogRowsAreListItemsNamedAsShown_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("a report") << QByteArray("08 50 00") << "08 50 00";
        QTest::newRow("a message") << QByteArray("Received a Nickel, Warning Nickel Tube Low")
                                   << "Received a Nickel, Warning Nickel Tube Low";
        QTest::newRow("control bytes as their pictures")
            << QByteArray("08 03\r\n\0"s.data(), 8) << QString("08 03\u240D\u240A\u2400");
        QTest::newRow("high bytes as Latin-1") << QByteArray("\xE9\xFF") << QString("\u00E9\u00FF");
        QTest::newRow("an empty line") << QByteArray() << QString();
    }
    void eventLogRowsAreListItemsNamedAsShown() {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        window.eventLog().append("first");
        window.eventLog().append(std::string_view(line.constData(), std::size_t(line.size())));
        window.eventLog().append("last");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>("List1"));
        QVERIFY(list && list->isValid());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface* item = list->child(1);
        QVERIFY(item && item->isValid());
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), name);
        QCOMPARE(item->parent(), list);
        QCOMPARE(list->indexOfChild(item), 1);
        // The same interface each time it is asked for.
        QCOMPARE(list->child(1), item);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QString("first"));
        QCOMPARE(list->child(2)->text(QAccessible::Name), QString("last"));
        QVERIFY(!list->child(3));
        QVERIFY(!list->child(-1));
        // Shown rows have their place on the screen; the point finds the row.
        const QRect place = item->rect();
        QVERIFY(place.isValid());
        QCOMPARE(list->childAt(place.center().x(), place.center().y()), item);

        // Appended lines are there at once; selecting one shows in its state.
        window.eventLog().append("after");
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(list->child(3)->text(QAccessible::Name), QString("after"));
        auto* view = window.findChild<QAbstractItemView*>("List1");
        view->setCurrentIndex(view->model()->index(1, 0));
        QVERIFY(item->state().selected);
        QVERIFY(!list->child(0)->state().selected);
    }

    void manyRowsCostNothingUntilAsked() {
        korvex::EventLogModel model;
        for (int i = 0; i < 200000; ++i)
            model.append("08 50 06");
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        auto* view = window.findChild<QAbstractItemView*>("List1");
        view->setModel(&model);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->childCount(), 200000);
        QCOMPARE(list->child(199999)->text(QAccessible::Name), QString("08 50 06"));
        // Rows out of view say so.
        QVERIFY(list->child(199999)->state().invisible);
    }

    void resultsPanelValuesHaveNames() {
        MainWindow window(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        QWidget* panel = window.findChild<QWidget*>("fraResults");
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(panel);
        QCOMPARE(frame->text(QAccessible::Name), QString("Results"));
        QStringList names;
        for (int i = 0; i < frame->childCount(); ++i)
            names << frame->child(i)->text(QAccessible::Name);
        for (const QString& expected :
             {QString("Status: "), QString("Nickel: "), QString("Nickel tally: 0"),
              QString("$20: "), QString("$20 tally: 0"), QString("Secure total: 0.00")})
            QVERIFY2(names.contains(expected), qPrintable(names.join(" | ")));
        for (int i = 0; i < frame->childCount(); ++i)
            QCOMPARE(frame->child(i)->role(), QAccessible::StaticText);
    }

    void monitorTableIsATableOfCells() {
        korvex::BusTraffic traffic;
        traffic.received(1, "08 50 00", "Received a Nickel, Warning Nickel Tube Low");
        traffic.sent(2, "\x00"s);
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
        QCOMPARE(table->childCount(), 2 * int(korvex::BusMonitorModel::ColumnCount));
        QCOMPARE(table->indexOfChild(raw), int(korvex::BusMonitorModel::RawColumn));

        QVERIFY(cells->selectRow(1));
        QCOMPARE(cells->selectedRows(), QList<int>{1});
        QVERIFY(cells->isRowSelected(1));
        QVERIFY(cells->cellAt(1, 0)->tableCellInterface()->isSelected());
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
