// A report's time in every file and view is its arrival, as the port tells it after Input,
// not the time the window got round to it; a frame sent keeps the time it was written.
#include "app/capture_file.h"
#include "app/events_file.h"
#include "traffic/local_time_stamp.h"
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "ui/bus_traffic.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using korvex::MainWindow;
using korvex::test::ScriptedPort;

namespace {

QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class ArrivalStampTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test function, so the secondary windows of one test do not stay
    // alive into the next.
    void cleanup() { korvex::deleteSecondaryWindows(); }

    void aReportCarriesItsArrivalIntoTheCaptureTheEventsAndTheMonitor() {
        QTemporaryDir dir;
        const QString capture = dir.filePath("capture.log");
        const QString events = dir.filePath("events.jsonl");
        auto port = std::make_unique<ScriptedPort>();
        // The window takes ownership of the port in the next statement. This plain pointer keeps
        // the script side reachable and must not be used once the window is gone.
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        // Both recorders are attached before the report is fed in, so its first line is already
        // theirs to write.
        korvex::captureEventLog(window.eventLog(),
                                std::make_unique<korvex::CaptureFile>(capture.toStdString()));
        korvex::recordEvents(window.busTraffic(), window.eventLog(),
                             std::make_unique<korvex::EventsFile>(events.toStdString()));
        window.showStarted();

        // The report came 90 minutes ago: far from any time the window could stamp it with.
        const auto came = std::chrono::time_point_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now()) -
                          std::chrono::minutes(90) + std::chrono::milliseconds(123);
        // The steady half of the pair is now and only the wall clock half lies 90 minutes back. It
        // is set before the notification because the window asks for the arrival while handling
        // the event.
        scripted->setArrival({std::chrono::steady_clock::now(), came});
        scripted->receive("08 50 00");
        scripted->notify(korvex::CommEvent::kReceive);
        korvex::LocalTimeStamp stamps;
        const QByteArray cameText = QByteArray::fromStdString(stamps.format(came));

        const QList<QByteArray> captured = fileLines(capture);
        // One report gives two capture lines, the raw bytes and the decoded message, and both must
        // carry the same arrival.
        QCOMPARE(captured.size(), 2);
        QCOMPARE(captured[0], cameText + " 08 50 00");
        QCOMPARE(captured[1], cameText + " Received a Nickel, Warning Nickel Tube Low");

        const korvex::BusMonitorStore& store = window.busTraffic().store();
        // The raw line and its message are one entry in the monitor. Its time is compared as whole
        // milliseconds, which is why the arrival was cut to milliseconds first.
        QCOMPARE(store.size(), std::size_t{1});
        QCOMPARE(
            store.head(0).msecsSinceEpoch,
            std::chrono::duration_cast<std::chrono::milliseconds>(came.time_since_epoch()).count());

        // A frame sent is stamped when it was written.
        window.findChild<QAbstractButton*>("enablecardreader")->click();
        // The events file is read only after this event has followed the click. By then it must
        // hold two lines, the report and the frame.
        scripted->notify(korvex::CommEvent::kCtsChange);
        const QList<QByteArray> lines = fileLines(events);
        QCOMPARE(lines.size(), 2);
        const QJsonObject received = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(received.value("time").toString().toUtf8(), cameText);
        QCOMPARE(received.value("raw").toString(), QStringLiteral("08 50 00"));
        const QJsonObject sent = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(sent.value("direction").toString(), QStringLiteral("sent"));
        // The stamp runs from year to milliseconds at fixed width, so comparing bytes compares
        // times. A frame wrongly given the last arrival would be equal here and fail.
        QVERIFY(sent.value("time").toString().toUtf8() > cameText);
    }
};

QTEST_MAIN(ArrivalStampTest)
#include "arrival_stamp_test.moc"
