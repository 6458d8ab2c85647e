// The bus monitor's first size on a screen 1600 pixels wide: run as it is and with
// QT_SCALE_FACTOR=1.5 and 2 (1067 and 800 logical pixels wide).
#include "tests/support/traffic_feed.h"
#include "ui/bus_traffic.h"
#include "ui/monitor/bus_monitor_model.h"
#include "ui/monitor/bus_monitor_view.h"
#include "ui/monitor/bus_monitor_window.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include <cmath>

using korvex::BusMonitorModel;
using korvex::BusMonitorWindow;
using korvex::BusTraffic;

class MonitorSizeTest : public QObject {
    Q_OBJECT

private slots:
    // The report is recorded before the window is created, so the first size is judged with a row
    // already in the table.
    void firstSizeStaysOnTheScreen() {
        BusTraffic traffic;
        korvex::test::received(traffic, 1, "08 50 00",
                               "Received a Nickel, Warning Nickel Tube Low");
        BusMonitorWindow* monitor = korvex::showBusMonitor(traffic);
        QVERIFY(QTest::qWaitForWindowExposed(monitor));
        // Geometry comes in logical pixels, so the check multiplies by the device pixel ratio. At
        // a factor of 1.5, 1067 logical pixels give 1600.5, inside the tolerance of 2.
        const QRect available = monitor->screen()->availableGeometry();
        // 1600 device pixels, give or take the rounding to logical ones.
        QVERIFY(std::abs(available.width() * monitor->devicePixelRatio() - 1600.0) <= 2.0);
        // The frame geometry takes in the title bar and borders, and containment checks position
        // as well as size. A window that is small enough but hangs over an edge also fails.
        QVERIFY2(available.contains(monitor->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(monitor->frameGeometry().width())
                                .arg(monitor->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        korvex::deleteBusMonitor();
    }

    void everyColumnAndTheStateReadableWhereThereIsRoom() {
        BusTraffic traffic;
        korvex::test::received(traffic, 1, "08 50 00",
                               "Received a Nickel, Warning Nickel Tube Low");
        korvex::test::received(traffic, 1, "30 80 09", "Received a One Dollar Bill - ($1)");
        BusMonitorWindow* monitor = korvex::showBusMonitor(traffic);
        QVERIFY(QTest::qWaitForWindowExposed(monitor));
        // With a scale factor of 1.5 or 2 the logical width is 1067 or 800, so the checks below
        // run only when the screen offers the full 1600.
        if (monitor->screen()->availableGeometry().width() < 1600)
            QSKIP("no room for every column on this screen");
        // The table needs no horizontal scrolling: the message column ends in view.
        korvex::BusMonitorView& view = monitor->view();
        QHeaderView* header = view.header();
        // Viewport position plus section size is the right edge of the message column. It may at
        // most touch the viewport's own right edge.
        QVERIFY2(header->sectionViewportPosition(BusMonitorModel::MessageColumn) +
                         header->sectionSize(BusMonitorModel::MessageColumn) <=
                     view.viewport()->width(),
                 qPrintable(QStringLiteral("viewport %1 header %2 window %3 state %4")
                                .arg(view.viewport()->width())
                                .arg(header->length())
                                .arg(monitor->width())
                                .arg(monitor->findChild<QWidget*>("busState")->width())));
        // A maximum of 0 means the scroll bar has no range, so nothing lies outside the view.
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        // The state pane shows its text whole.
        auto* state = monitor->findChild<QPlainTextEdit*>("busState");
        QVERIFY(state);
        QCOMPARE(state->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(state->verticalScrollBar()->maximum(), 0);
        // The monitor goes before the local traffic record it displays leaves scope.
        korvex::deleteBusMonitor();
    }
};

QTEST_MAIN(MonitorSizeTest)
#include "monitor_size_test.moc"
