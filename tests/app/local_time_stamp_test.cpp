#include "traffic/local_time_stamp.h"

#include <QDateTime>
#include <QtTest>

#include <chrono>
#include <ctime>

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

std::chrono::system_clock::time_point at(qint64 utcMs) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(utcMs));
}

qint64 utcMs(const char* isoUtc) {
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

/// Local time of `ms` as QDateTime writes it, under the TZ in force.
QString qtStamp(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(kFormat);
}

void setTimeZone(const QByteArray& tz) {
    qputenv("TZ", tz);
    tzset();
}

} // namespace

class LocalTimeStampTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        qunsetenv("TZ");
        tzset();
    }

    // One formatter stamps the instants around a change in order, as a capture does: every
    // stamp reads as QDateTime writes the same instant in local time.
    void stampsMatchQDateTime_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<qint64>("change");
        const QByteArray berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
        QTest::newRow("minute change, UTC")
            << QByteArray("UTC0") << utcMs("2026-12-21T23:11:00.000Z");
        QTest::newRow("minute change, Berlin winter")
            << berlin << utcMs("2026-12-21T23:11:00.000Z");
        QTest::newRow("minute change, India half hour")
            << QByteArray("IST-5:30") << utcMs("2026-06-01T10:00:00.000Z");
        QTest::newRow("summer time starts, Berlin 02:00 to 03:00")
            << berlin << utcMs("2026-03-29T01:00:00.000Z");
        QTest::newRow("summer time ends, Berlin 03:00 to 02:00")
            << berlin << utcMs("2026-10-25T01:00:00.000Z");
        QTest::newRow("summer time starts, New York")
            << QByteArray("EST5EDT,M3.2.0,M11.1.0") << utcMs("2026-03-08T07:00:00.000Z");
        QTest::newRow("summer time ends, Europe/Berlin from tzdata")
            << QByteArray("Europe/Berlin") << utcMs("2026-10-25T01:00:00.000Z");
        QTest::newRow("new year in local time, Berlin")
            << berlin << utcMs("2026-12-31T23:00:00.000Z");
        QTest::newRow("leap day, UTC") << QByteArray("UTC0") << utcMs("2028-02-29T00:00:00.000Z");
    }
    void stampsMatchQDateTime() {
        QFETCH(QByteArray, tz);
        QFETCH(qint64, change);
        setTimeZone(tz);
        korvex::LocalTimeStamp stamps;
        for (const qint64 step : {-61000, -2, -1, 0, 1, 999, 1000, 59999, 60000, 3600000}) {
            const qint64 ms = change + step;
            QCOMPARE(QString::fromStdString(stamps.format(at(ms))), qtStamp(ms));
        }
    }

    // The offset is looked up once a minute: a change of time zone shows from the next
    // minute on, not within the minute in which it happened.
    void timeZoneChangeShowsFromTheNextMinute() {
        setTimeZone("UTC0");
        korvex::LocalTimeStamp stamps;
        const qint64 minute = utcMs("2026-12-21T23:10:00.000Z");
        QCOMPARE(stamps.format(at(minute + 10000)), std::string("2026-12-21T23:10:10.000"));
        setTimeZone("CET-1");
        QCOMPARE(stamps.format(at(minute + 11000)), std::string("2026-12-21T23:10:11.000"));
        QCOMPARE(stamps.format(at(minute + 60000)), std::string("2026-12-22T00:11:00.000"));
        QCOMPARE(QString::fromStdString(stamps.format(at(minute + 60000))),
                 qtStamp(minute + 60000));
    }

    // Now is now: a stamp of the clock lies between QDateTime's stamps just before and after.
    void nowReadsTheWallClock() {
        korvex::LocalTimeStamp stamps;
        const QString before = QDateTime::currentDateTime().toString(kFormat);
        const QString stamp = QString::fromStdString(stamps.now());
        const QString after = QDateTime::currentDateTime().toString(kFormat);
        QVERIFY2(before <= stamp && stamp <= after, qPrintable(before + " " + stamp + " " + after));
    }
};

QTEST_GUILESS_MAIN(LocalTimeStampTest)
#include "local_time_stamp_test.moc"
