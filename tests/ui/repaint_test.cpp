// The views that reports feed repaint only what changes, at most once per display frame: the
// bus monitor's table and its scroll bar, the bus state beside it, and the results panel's
// values. Paint events are counted on each widget while reports arrive in different patterns.
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "tests/support/traffic_feed.h"
#include "tests/ui/frames_shown.h"
#include "ui/bus_traffic.h"
#include "ui/main_window.h"
#include "ui/monitor/bus_monitor_model.h"
#include "ui/monitor/bus_monitor_view.h"
#include "ui/monitor/bus_monitor_window.h"
#include "ui/results_panel.h"
#include "ui/secondary_windows.h"
#include "ui/views/frame_gate.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

using korvex::BusMonitorWindow;
using korvex::BusTraffic;
using korvex::FrameGate;
using korvex::MainWindow;
using korvex::test::framesShown;
using korvex::test::ScriptedPort;

namespace {

/// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    void watch(QWidget* widget) {
        m_counts[widget] = 0;
        widget->installEventFilter(this);
    }
    int count(QWidget* widget) const { return m_counts.value(widget); }
    void clear() {
        for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
            it.value() = 0;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(object);
            if (m_counts.contains(widget))
                ++m_counts[widget];
        }
        return false;
    }

private:
    QHash<QWidget*, int> m_counts;
};

/// Hands each paint event's region of one widget to `seen`.
class RegionWatch : public QObject {
public:
    RegionWatch(QWidget* widget, std::function<void(const QRegion&)> seen)
        : m_seen(std::move(seen)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_seen(static_cast<QPaintEvent*>(event)->region());
        return false;
    }

private:
    std::function<void(const QRegion&)> m_seen;
};

/// Lets what is planned be painted: the frame gates run, then the repaints they asked for.
void settle(const QObject& root) {
    QVERIFY(framesShown(root));
    QTest::qWait(3 * static_cast<int>(FrameGate::kFrame.count()));
}

/// How reports arrive: all in one turn of the event loop, one per turn with nothing between,
/// or one every `gapMs`.
enum class Pace { OneTurn, TurnByTurn, Spaced };

/// The most frames `elapsedMs` can hold, with one for a frame begun before it.
int framesIn(qint64 elapsedMs) {
    return static_cast<int>(elapsedMs / FrameGate::kFrame.count()) + 2;
}

} // namespace

class RepaintTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        korvex::deleteBusMonitor();
        korvex::deleteSecondaryWindows();
    }

    void busMonitor_data() {
        QTest::addColumn<int>("before");  // rows recorded before the burst
        QTest::addColumn<bool>("follow"); // following the newest row
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("gapMs");
        // Expected paints of the table's viewport; -1 as most: one per frame that passed.
        QTest::addColumn<int>("tableLeast");
        QTest::addColumn<int>("tableMost");
        // Most paints of the scroll bar; -1: one per frame that passed.
        QTest::addColumn<int>("barMost");

        QTest::newRow("one report") << 0 << true << Pace::OneTurn << 1 << 0 << 1 << 1 << 0;
        QTest::newRow("a burst in one turn, slider at its smallest")
            << 1000 << true << Pace::OneTurn << 200 << 0 << 1 << 1 << 0;
        QTest::newRow("a burst over many turns")
            << 1000 << true << Pace::TurnByTurn << 300 << 0 << 1 << -1 << 0;
        QTest::newRow("one every 20 ms") << 1000 << true << Pace::Spaced << 8 << 20 << 1 << 8 << 0;
        QTest::newRow("a screenful: the scroll bar appears")
            << 0 << true << Pace::OneTurn << 60 << 0 << 1 << 2 << 1;
        QTest::newRow("rows below the view, not following")
            << 1000 << false << Pace::OneTurn << 200 << 0 << 0 << 0 << 0;
        QTest::newRow("rows below the view, not following, over many turns")
            << 1000 << false << Pace::TurnByTurn << 300 << 0 << 0 << 0 << 0;
    }
    void busMonitor() {
        QFETCH(int, before);
        QFETCH(bool, follow);
        QFETCH(Pace, pace);
        QFETCH(int, reports);
        QFETCH(int, gapMs);
        QFETCH(int, tableLeast);
        QFETCH(int, tableMost);
        QFETCH(int, barMost);

        BusTraffic traffic;
        for (int i = 0; i < before; ++i)
            korvex::test::received(traffic, 1, "08 50 06", "Received a Nickel");
        BusMonitorWindow window(traffic);
        window.resize(900, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        korvex::BusMonitorView& view = window.view();
        if (!follow) {
            view.setFollowNewest(false);
            view.verticalScrollBar()->setValue(0);
        }
        QWidget* table = view.viewport();
        QWidget* bar = view.verticalScrollBar();
        QWidget* state = window.findChild<QPlainTextEdit*>("busState")->viewport();
        PaintCounter paints;
        for (QWidget* widget : {table, bar, state})
            paints.watch(widget);
        settle(window);
        paints.clear();

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < reports; ++i) {
            korvex::test::received(traffic, 1, "08 52 06", "Received a Quarter");
            if (pace == Pace::TurnByTurn)
                QCoreApplication::processEvents();
            else if (pace == Pace::Spaced)
                QTest::qWait(gapMs);
        }
        const qint64 elapsed = clock.elapsed();
        if (tableLeast > 0)
            QTRY_VERIFY(paints.count(table) >= tableLeast);
        settle(window);

        const int frames = framesIn(elapsed);
        QVERIFY2(paints.count(table) <= (tableMost < 0 ? frames : tableMost),
                 qPrintable(QString("%1 paints of the table").arg(paints.count(table))));
        QVERIFY2(paints.count(bar) <= (barMost < 0 ? frames : barMost),
                 qPrintable(QString("%1 paints of the scroll bar").arg(paints.count(bar))));
        // The state beside the table changes with every report (the quarter's tally).
        QVERIFY(paints.count(state) >= 1);
        QVERIFY2(paints.count(state) <= std::min(frames, reports),
                 qPrintable(QString("%1 paints of the state").arg(paints.count(state))));
        QCOMPARE(window.model().rowCount(), before + reports);
        QCOMPARE(view.followsNewest(), follow);
        if (follow)
            QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        else
            QCOMPARE(view.verticalScrollBar()->value(), 0);
    }

    void resultsPanel_data() {
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<int>("reports");
        QTest::newRow("one report") << Pace::OneTurn << 1;
        QTest::newRow("a burst in one turn") << Pace::OneTurn << 100;
        QTest::newRow("a burst over many turns") << Pace::TurnByTurn << 100;
        QTest::newRow("one every 20 ms") << Pace::Spaced << 6;
    }
    void resultsPanel() {
        QFETCH(Pace, pace);
        QFETCH(int, reports);
        auto port = std::make_unique<ScriptedPort>();
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* panel = window.findChild<korvex::ResultsPanel*>("fraResults");
        // Each value's paints: the panel's paint events whose region takes in its place.
        const QStringList fields{"Nickel counted", "Secure total", "Nickel", "Dime counted",
                                 "Status"};
        QHash<QString, int> paints;
        RegionWatch watch(panel, [&](const QRegion& region) {
            for (const QString& field : fields) {
                if (region.intersects(panel->valueRect(panel->valueIndex(field))))
                    ++paints[field];
            }
        });
        const auto text = [panel](const QString& field) {
            return panel->valueText(panel->valueIndex(field));
        };
        for (const QString& field : fields)
            QVERIFY2(panel->valueIndex(field) >= 0, qPrintable(field));
        settle(window);
        paints.clear();

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < reports; ++i) {
            scripted->receive("08 50 00");
            scripted->notify(korvex::CommEvent::kReceive);
            if (pace == Pace::TurnByTurn)
                QCoreApplication::processEvents();
            else if (pace == Pace::Spaced)
                QTest::qWait(20);
        }
        const int frames = std::min(framesIn(clock.elapsed()), reports);
        QTRY_COMPARE(text("Nickel counted"), QString::number(reports));
        settle(window);

        // What changes repaints, once per frame at most; the row text after the first report
        // and the other rows do not change, so they do not repaint.
        QVERIFY(paints["Nickel counted"] >= 1);
        QVERIFY2(paints["Nickel counted"] <= frames,
                 qPrintable(QString("%1 paints of the tally").arg(paints["Nickel counted"])));
        QVERIFY(paints["Secure total"] >= 1);
        QVERIFY2(paints["Secure total"] <= frames,
                 qPrintable(QString("%1 paints of the total").arg(paints["Secure total"])));
        QCOMPARE(paints["Nickel"], 1);
        QCOMPARE(paints["Dime counted"], 0);
        QCOMPARE(paints["Status"], 0);
        QCOMPARE(text("Secure total"),
                 QString::number(0.05 * reports, 'f', 2) + QStringLiteral(" (assumed values)"));
    }
};

QTEST_MAIN(RepaintTest)
#include "repaint_test.moc"
