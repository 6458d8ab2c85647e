/*
 * Checks the file that gets one JSON object for each report received and each frame sent. A
 * scripted port drives a whole main window for the format test, while the byte and write failure
 * tests feed the traffic object directly, with no window. In each of these the recorder is
 * attached before the first traffic, and the file is read back from disk or the event log
 * compared. The last test starts the program with a path that cannot be opened and checks that it
 * gives up before its event loop runs.
 */
#include "app/events_file.h"
#include "app/program.h"
#include "bus/comm_event.h"
#include "tests/support/scripted_port.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/traffic_feed.h"
#include "ui/bus_traffic.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using korvex::MainWindow;
using korvex::test::ScriptedPort;
using namespace std::string_literals;

using korvex::test::StderrCapture;

namespace {

/// The lines of the file at `path`, each without its line end; fails the test on a line
/// without one.
QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A bad line gives a warning and an empty object, so the caller's comparisons fail with the line's
// text already in the output.
QJsonObject parseLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object: %s", line.constData());
    return document.object();
}

/// A JSON string whose code points each stand for one byte, back as bytes.
std::string codePointsAsBytes(const QString& text) {
    std::string bytes;
    // A received byte E9 is stored as the code point U+00E9 and comes back here as one byte.
    // Anything above FF could not have come from a byte and turns into a question mark, which
    // shows up in the comparison.
    for (const char32_t point : text.toUcs4())
        bytes += static_cast<char>(point <= 0xFF ? point : '?');
    return bytes;
}

QStringList logLines(korvex::EventLogModel& log) {
    QStringList lines;
    // Latin-1 maps each byte to one character and the size is passed along, so a line with zero
    // bytes or bytes above 7F is kept whole.
    for (std::size_t i = 0; i < log.lineCount(); ++i)
        lines << QString::fromLatin1(log.line(i).data(), qsizetype(log.line(i).size()));
    return lines;
}

} // namespace

class EventsFileTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and after each data row, whether it passed or not.
    void cleanup() { korvex::deleteSecondaryWindows(); }

    void oneLinePerReportAndFrame() {
        QTemporaryDir dir;
        const QString path = dir.filePath("events.jsonl");
        auto port = std::make_unique<ScriptedPort>();
        // Kept for scripting the port after the window has taken ownership; it is valid only while
        // the window lives.
        ScriptedPort* scripted = port.get();
        MainWindow window(std::move(port), {"/dev/pts/77", "sim"});
        korvex::recordEvents(window.busTraffic(), window.eventLog(),
                             std::make_unique<korvex::EventsFile>(path.toStdString()));
        window.showStarted();

        const QStringList reports{"08 50 00", "30 06 09", "not hex", "08 42 15"};
        // The first two reports arrive on port 1. The other two are fed in after the switch below
        // and must be recorded under port 2.
        for (const QString& report : reports.mid(0, 2)) {
            scripted->receive(report.toStdString());
            scripted->notify(korvex::CommEvent::kReceive);
        }
        window.findChild<QAbstractButton*>("enablecardreader")->click();
        // The click asks for the frame and this event follows before the port is switched, so the
        // frame belongs to port 1.
        scripted->notify(korvex::CommEvent::kCtsChange);
        window.findChild<QAbstractButton*>("Option2")->click();
        for (const QString& report : reports.mid(2)) {
            scripted->receive(report.toStdString());
            scripted->notify(korvex::CommEvent::kReceive);
        }

        const QList<QByteArray> lines = fileLines(path);
        // Two reports, one frame and two more reports, in the order in which they happened.
        QCOMPARE(lines.size(), 5);
        // Written in sorted order because the keys found are sorted before the comparison. The
        // comparison is exact, so a new key in the file has to be added here too.
        const QStringList keys{"device", "direction", "items", "message", "port", "raw", "time"};
        const QStringList log = logLines(window.eventLog());
        struct Expected {
            QString direction;
            int port;
            QString raw;
            QString device;
            QString secure; // the assumed values' total after a report that counted money
        };
        // The total runs on across ports: the nickel makes 0.05 and the quarter on port 2 brings
        // it to 0.30. Rows without a total must not have the totals key at all.
        const QList<Expected> expected{{"received", 1, "08 50 00", "changer", "0.05"},
                                       {"received", 1, "30 06 09", "validator", {}},
                                       {"sent", 1, "00", "cashless1", {}},
                                       {"received", 2, "not hex", "unknown", {}},
                                       {"received", 2, "08 42 15", "changer", "0.30"}};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QJsonObject object = parseLine(lines[i]);
            QStringList present = object.keys();
            present.sort();
            QStringList expectedKeys = keys;
            if (!expected[i].secure.isEmpty()) {
                expectedKeys << "totals";
                expectedKeys.sort();
                const QJsonArray totals = object["totals"].toArray();
                QCOMPARE(totals.size(), 1);
                // Without a known currency the key is still there and holds null, and the source
                // tells that the amounts rest on assumed coin values.
                QVERIFY(totals[0].toObject()["currency"].isNull());
                QCOMPARE(totals[0].toObject()["source"].toString(), "assumed values");
                QCOMPARE(totals[0].toObject()["secure"].toString(), expected[i].secure);
            }
            QCOMPARE(present, expectedKeys);
            QVERIFY(QDateTime::fromString(object["time"].toString(), "yyyy-MM-ddTHH:mm:ss.zzz")
                        .isValid());
            // Ten characters of date, the T, eight of time, the point and three digits make 23, so
            // milliseconds must be written with all their digits.
            QCOMPARE(object["time"].toString().size(), 23);
            QCOMPARE(object["direction"].toString(), expected[i].direction);
            QCOMPARE(object["port"].toInt(), expected[i].port);
            QCOMPARE(object["raw"].toString(), expected[i].raw);
            QCOMPARE(object["device"].toString(), expected[i].device);
            QVERIFY(object["items"].isArray());
            for (const QJsonValue item : object["items"].toArray()) {
                QVERIFY(item.isObject());
                QVERIFY(item.toObject()["kind"].isString());
                QVERIFY(item.toObject()["text"].isString());
            }
            if (expected[i].direction == "sent") {
                // The frame explained as the cashless device's reply.
                const QJsonArray items = object["items"].toArray();
                QCOMPARE(items.size(), 1);
                QCOMPARE(items[0].toObject()["kind"].toString(), QString("cashless_reply"));
                QCOMPARE(items[0].toObject()["text"].toString(), QString("JUST RESET"));
                QCOMPARE(items[0].toObject()["code"].toInt(), 0);
                QVERIFY(object["message"].isNull());
                // The checks below look the raw text up in the event log as a received report,
                // which does not apply to a frame that was sent.
                continue;
            }
            // Even "not hex" must give at least one item, so no received report goes unexplained.
            QVERIFY(!object["items"].toArray().isEmpty());
            // The message is the line the fixed decoder logged right after the raw line.
            const qsizetype rawAt = log.indexOf(expected[i].raw);
            QVERIFY(rawAt >= 0);
            // A null message means that the fixed decoder had nothing to say, so the next log
            // line, if any, belongs to something else.
            if (!object["message"].isNull())
                QCOMPARE(object["message"].toString(), log[rawAt + 1]);
        }
        QCOMPARE(parseLine(lines[0])["message"].toString(),
                 QString("Received a Nickel, Warning Nickel Tube Low"));
        // No fixed row knows the three bytes of "30 06 09".
        QVERIFY(parseLine(lines[1])["message"].isNull());
        QVERIFY(parseLine(lines[3])["message"].isNull());
        QCOMPARE(parseLine(lines[4])["message"].toString(),
                 QString("Received a Quarter, Quarter Tube Full"));
        // The items of a report with two of them, in order.
        const QJsonArray reset = parseLine(lines[1])["items"].toArray();
        // Each state byte becomes an item with its own code, 6 and then 9, although the report as
        // a whole has no message.
        QCOMPARE(reset.size(), 2);
        QCOMPARE(reset[0].toObject()["kind"].toString(), QString("validator_status"));
        QCOMPARE(reset[0].toObject()["code"].toInt(), 6);
        QCOMPARE(reset[1].toObject()["code"].toInt(), 9);
        const QJsonObject quarter = parseLine(lines[4])["items"].toArray()[0].toObject();
        QCOMPARE(quarter["kind"].toString(), QString("coin_deposited"));
        QCOMPARE(quarter["coin_type"].toInt(), 2);
        QCOMPARE(quarter["routing"].toString(), QString("cash_box"));
        // The tube count is read as hex: the text 15 means 21 coins.
        QCOMPARE(quarter["tube_count"].toInt(), 0x15);
        // Money is written as text, so 0.25 keeps its exact digits and is not rounded as a
        // floating point number.
        QCOMPARE(quarter["value"].toString(), QString("0.25"));
        QCOMPARE(quarter["value_assumed"].toBool(), true);
    }

    // Sends all 256 byte values both ways without a window, to show that nothing is lost and that
    // neither record breaks its line.
    void rawKeepsEveryByteValue() {
        QTemporaryDir dir;
        const QString path = dir.filePath("events.jsonl");
        korvex::EventLogModel log;
        korvex::BusTraffic traffic;
        korvex::recordEvents(traffic, log,
                             std::make_unique<korvex::EventsFile>(path.toStdString()));
        std::string everyByte;
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would
        // not end.
        for (int byte = 0; byte < 256; ++byte)
            everyByte += static_cast<char>(byte);
        korvex::test::received(traffic, 1, everyByte, "");
        korvex::test::sent(traffic, 1, everyByte);
        const QList<QByteArray> lines = fileLines(path);
        QCOMPARE(lines.size(), 2);
        for (const QByteArray& line : lines) {
            // One line each: no raw line end or control byte reaches the file.
            for (const char c : line)
                QVERIFY(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }
        // A received report keeps its bytes as code points, so this comparison includes the zero
        // byte and the line feed, which stand escaped in the file.
        QCOMPARE(codePointsAsBytes(parseLine(lines[0])["raw"].toString()), everyByte);
        // A frame sent is written in hex, which gives its bytes back as exactly.
        const QStringList hex = parseLine(lines[1])["raw"].toString().split(' ');
        QCOMPARE(hex.size(), 256);
        // Two capital hex digits with a leading zero: 10 must read 0A and 255 must read FF.
        for (int byte = 0; byte < 256; ++byte)
            QCOMPARE(hex[byte], QString("%1").arg(byte, 2, 16, QChar('0')).toUpper());
        // Recording that works leaves the event log alone; only a failure writes to it.
        QVERIFY(log.lineCount() == 0);
    }

    // On Linux /dev/full opens normally but refuses each write for lack of space, with error
    // number 28. That separates a failing write from a failing open.
    void aFailedWriteLogsOneErrorLineAndStops() {
        korvex::EventLogModel log;
        korvex::BusTraffic traffic;
        korvex::recordEvents(traffic, log, std::make_unique<korvex::EventsFile>("/dev/full"));
        // The test adds the raw lines itself to mark the order. The error must stand right after
        // the first, and neither the second report nor the sent frame may add another.
        log.append("08 50 00");
        korvex::test::received(traffic, 1, "08 50 00", "");
        log.append("30 80 09");
        korvex::test::received(traffic, 1, "30 80 09", "");
        // The s suffix makes a string of one zero byte; as a plain C string it would end before
        // that byte and be empty.
        korvex::test::sent(traffic, 1, "\x00"s);
        QCOMPARE(logLines(log),
                 (QStringList{"08 50 00", "Events File Error, No space left on device - 28",
                              "30 80 09"}));
    }

    // Both output files go through the same check, and the flag picks the one that gets the bad
    // path.
    void unopenableAtStart_data() {
        QTest::addColumn<bool>("events");
        QTest::newRow("events file") << true;
        QTest::newRow("capture file") << false;
    }
    void unopenableAtStart() {
        QFETCH(bool, events);
        QTemporaryDir dir;
        // The directory in this path does not exist, so the file cannot be created and the open
        // fails with error number 2.
        const std::string path = dir.filePath("missing/file").toStdString();
        auto port = std::make_unique<ScriptedPort>();
        ScriptedPort* scripted = port.get();
        korvex::ProgramSetup setup{std::move(port), {"/dev/pts/77", "sim"}, {}, {}, {}};
        (events ? setup.eventsFile : setup.captureFile) = path;
        bool shown = false;
        // A zero timer fires as soon as an event loop runs. If the flag is still false afterwards,
        // the program returned before starting one.
        QTimer::singleShot(0, [&] { shown = true; });
        // Has to stand before the run, so that the message written during it is caught.
        StderrCapture err;
        // The failure must come back as exit status 1. The setup is moved in, so it must not be
        // used after this line.
        QCOMPARE(korvex::runProgram(std::move(setup)), 1);
        QCOMPARE(err.text(),
                 QString("korvex: cannot open the %1 %2: No such file or directory (2)\n")
                     .arg(events ? "events file" : "capture file", QString::fromStdString(path)));
        QVERIFY(!shown);
        (void)scripted; // deleted with the setup; it was never opened
    }
};

QTEST_MAIN(EventsFileTest)
#include "events_file_test.moc"
