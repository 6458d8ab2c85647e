// Every text of every window stays readable under a dark palette: each label's text is told
// from what is behind it by rendering its window with and without the label.
#include "tests/support/scripted_port.h"
#include "tests/support/traffic_feed.h"
#include "ui/bus_traffic.h"
#include "ui/led_jump_window.h"
#include "ui/main_window.h"
#include "ui/monitor/bus_monitor_window.h"
#include "ui/results_panel.h"
#include "ui/secondary_windows.h"
#include "ui/splash_window.h"

#include <QLabel>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>

using korvex::MainWindow;
using korvex::test::ScriptedPort;

namespace {

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    return dark;
}

double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

/// The contrast ratio of two colours, 1 to 21.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The highest contrast between a pixel of `area` in `with` and the same pixel in `without`.
double areaContrast(const QImage& with, const QImage& without, const QRect& area) {
    double best = 1.0;
    const QRect inside = area.intersected(with.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
    return best;
}

/// `widget` as its window renders it, with it and without it.
std::pair<QImage, QImage> renderedWithAndWithout(QWidget& widget) {
    QWidget* window = widget.window();
    const QRect place(widget.mapTo(window, QPoint(0, 0)), widget.size());
    const QImage with = window->grab(place).toImage();
    widget.hide();
    const QImage without = window->grab(place).toImage();
    widget.show();
    return {with, without};
}

/// The highest contrast between a pixel of `label`'s text and what is behind it there:
/// its window rendered with the label, and without it.
double textContrast(QLabel& label) {
    const auto [with, without] = renderedWithAndWithout(label);
    return areaContrast(with, without, with.rect());
}

} // namespace

class DarkPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    void cleanup() {
        korvex::deleteBusMonitor();
        korvex::deleteSecondaryWindows();
    }

    void everyLabelsTextStandsOut_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << "frmBRAXEL";
        QTest::newRow("LEDs and jumpers") << "frmLEDjump";
        QTest::newRow("bus monitor") << "frmBusMonitor";
        QTest::newRow("splash") << "frmSplash";
    }
    void everyLabelsTextStandsOut() {
        QFETCH(QString, window);
        MainWindow main(std::make_unique<ScriptedPort>(), {"/dev/pts/77", "sim"});
        korvex::test::received(main.busTraffic(), 1, "08 50 00",
                               "Received a Nickel, Warning Nickel Tube Low");
        QWidget* shown = &main;
        if (window == "frmLEDjump")
            shown = korvex::showLedJumpWindow();
        else if (window == "frmBusMonitor")
            shown = korvex::showBusMonitor(main.busTraffic());
        else if (window == "frmSplash")
            shown = korvex::showSplash();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QCOMPARE(shown->objectName(), window);
        int checked = 0;
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().trimmed().isEmpty())
                continue;
            ++checked;
            const double ratio = textContrast(*label);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 \"%2\": contrast %3")
                                                  .arg(label->objectName(), label->text())
                                                  .arg(ratio)));
        }
        // The results panel paints its texts itself: each value, the name left of each
        // value's row and the headings above the status, told from what is behind the panel.
        if (auto* panel = shown->findChild<korvex::ResultsPanel*>("fraResults")) {
            const auto [with, without] = renderedWithAndWithout(*panel);
            const QRect inside = panel->contentsRect();
            const QRect status = panel->valueRect(panel->valueIndex("Status"));
            QList<std::pair<QString, QRect>> texts{
                {"the headings",
                 QRect(inside.left(), inside.top(), inside.width(), status.top() - inside.top())}};
            for (int i = 0; i < panel->valueCount(); ++i) {
                const QRect place = panel->valueRect(i);
                if (!panel->valueText(i).trimmed().isEmpty())
                    texts.append({panel->valueField(i), place});
                if (place.left() == status.left())
                    texts.append({panel->valueField(i) + " (its name)",
                                  QRect(inside.left(), place.top(), place.left() - inside.left(),
                                        place.height())});
            }
            for (const auto& [what, place] : texts) {
                ++checked;
                const double ratio = areaContrast(with, without, place);
                QVERIFY2(
                    ratio >= 4.5,
                    qPrintable(
                        QStringLiteral("results panel, %1: contrast %2").arg(what).arg(ratio)));
            }
        }
        QVERIFY(checked > 0);
    }
};

QTEST_MAIN(DarkPaletteTest)
#include "dark_palette_test.moc"
