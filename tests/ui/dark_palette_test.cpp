// Every text of every window stays readable under a dark palette: each label's text is told
// from what is behind it by rendering its window with and without the label.
#include "tests/support/scripted_port.h"
#include "tests/support/traffic_feed.h"
#include "ui/bus_traffic.h"
#include "ui/led_jump_window.h"
#include "ui/main_window.h"
#include "ui/monitor/bus_monitor_window.h"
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

/// The highest contrast between a pixel of `label`'s text and what is behind it there:
/// its window rendered with the label, and without it.
double textContrast(QLabel& label) {
    QWidget* window = label.window();
    const QRect place(label.mapTo(window, QPoint(0, 0)), label.size());
    const QImage with = window->grab(place).toImage();
    label.hide();
    const QImage without = window->grab(place).toImage();
    label.show();
    double best = 1.0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
    return best;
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
        QVERIFY(checked > 0);
    }
};

QTEST_MAIN(DarkPaletteTest)
#include "dark_palette_test.moc"
