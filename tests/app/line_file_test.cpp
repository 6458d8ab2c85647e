/*
 * These tests drive the file writers against a FIFO whose reading end is missing, stalled or
 * closed, and check what reaches the reader and the log. Fifo makes the pipe and holds the reading
 * end, which has to be open before a writer is built on its path, or the writer's constructor
 * throws. Lines then go in through an EventLogModel or a BusTraffic, and a failed write comes back
 * as an error line in the log. Afterwards drain() shows what the reader could still take, which
 * must end at a whole line or block.
 */
#include "app/capture_file.h"
#include "app/events_file.h"
#include "traffic/line_file.h"
#include "app/pcap_file.h"
#include "app/program.h"
#include "bus/capture_format.h"
#include "bus/failure.h"
#include "bus/recording_reader.h"
#include "tests/support/scripted_port.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/traffic_feed.h"
#include "ui/bus_traffic.h"
#include "ui/event_log_model.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using korvex::test::StderrCapture;

namespace {

/// A FIFO in a temporary directory, with a reader end the test opens and closes.
class Fifo {
public:
    Fifo() {
        m_path = m_dir.filePath("fifo").toStdString();
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    }
    // The body runs before the members are destroyed, so the descriptor is closed before m_dir
    // removes the directory with the FIFO in it.
    ~Fifo() { closeReader(); }
    bool made() const { return m_made; }
    const std::string& path() const { return m_path; }
    /// Opens the reading end without waiting for a writer; it reads nothing unless asked.
    bool openReader() {
        // O_NONBLOCK lets the open succeed while there is no writer. It also makes a read from an
        // empty FIFO return at once, which drain() relies on.
        m_reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }
    void closeReader() {
        if (m_reader >= 0)
            ::close(m_reader);
        // The reset makes a second call harmless: a test may close the reader early and the
        // destructor calls this again. Without it that call could close an unrelated descriptor
        // that got the same number.
        m_reader = -1;
    }
    /// Everything waiting in the FIFO.
    std::string drain() {
        std::string all;
        char buffer[4096];
        // Ends on -1 when the FIFO is empty but a writer still has it open, and on 0 when no
        // writer is left, so it does not wait in either case. The reader must be open.
        for (ssize_t n; (n = ::read(m_reader, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }

private:
    QTemporaryDir m_dir;
    std::string m_path;
    bool m_made = false;
    int m_reader = -1;
};

// Latin-1 maps each byte to one character, so lines with bytes that are not valid UTF-8 still
// compare exactly.
QStringList logLines(const korvex::EventLogModel& log) {
    QStringList lines;
    for (std::size_t i = 0; i < log.lineCount(); ++i)
        lines << QString::fromLatin1(log.line(i).data(), qsizetype(log.line(i).size()));
    return lines;
}

/// Lines of 100 bytes: a FIFO's 64 KiB fill up after some hundreds.
std::string longLine(int i) {
    // The number stands in front of the padding, so the resize does not cut it: for 1999 the text
    // is 9 + 4 + 1 = 14 characters and 86 x follow.
    std::string line = "08 50 06 " + std::to_string(i) + ' ';
    line.resize(100, 'x');
    return line;
}

} // namespace

class LineFileTest : public QObject {
    Q_OBJECT

private slots:
    void fifoWithoutReaderFailsAtOnce() {
        Fifo fifo;
        QVERIFY(fifo.made());
        try {
            // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader; a
            // blocking open would hang the test here.
            korvex::LineFile file(fifo.path());
            QFAIL("opened a FIFO that has no reader");
        } catch (const korvex::Failure& failure) {
            QCOMPARE(failure.number(), ENXIO);
            QCOMPARE(QString::fromStdString(failure.description()),
                     QString("No such device or address"));
        }
    }

    void programStopsOnAFifoWithoutReader_data() {
        // The column serves twice: it selects the setup field that gets the path, and it is the
        // wording expected in the error message.
        QTest::addColumn<QString>("file");
        QTest::newRow("--events") << "events file";
        QTest::newRow("--log-file") << "capture file";
        QTest::newRow("--pcap") << "pcapng file";
    }
    void programStopsOnAFifoWithoutReader() {
        QFETCH(QString, file);
        Fifo fifo;
        QVERIFY(fifo.made());
        // All file paths start empty. The conditional below yields a reference to one of the three
        // fields, so the assignment sets just the one under test.
        korvex::ProgramSetup setup{
            std::make_unique<korvex::test::ScriptedPort>(), {"/dev/pts/77", "sim"}, {}, {}, {}};
        (file == "events file"    ? setup.eventsFile
         : file == "capture file" ? setup.captureFile
                                  : setup.pcapFile) = fifo.path();
        StderrCapture err;
        QCOMPARE(korvex::runProgram(std::move(setup)), 1);
        QCOMPARE(err.text(),
                 QString("korvex: cannot open the %1 %2: No such device or address (6)\n")
                     .arg(file, QString::fromStdString(fifo.path())));
    }

    void aStalledReaderStopsTheCaptureWithOneErrorLine() {
        Fifo fifo;
        QVERIFY(fifo.made());
        QVERIFY(fifo.openReader());
        korvex::EventLogModel log;
        korvex::captureEventLog(log, std::make_unique<korvex::CaptureFile>(fifo.path()));
        // Well past what the FIFO holds; the reader takes nothing.
        const int lines = 2000;
        for (int i = 0; i < lines; ++i)
            log.append(longLine(i));
        const QStringList logged = logLines(log);
        // Every appended line stays in the log even after the capture has failed; the one extra
        // line is the error.
        QCOMPARE(logged.size(), lines + 1);
        const QStringList errors = logged.filter("Capture File Error, ");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], QString("Capture File Error, Resource temporarily unavailable: the "
                                    "reader has taken nothing for 250 ms - 11"));
        const qsizetype failedAt = logged.indexOf(errors[0]) - 1;
        QVERIFY(failedAt > 0);

        // What the reader finds is whole lines, each in order, up to the one that failed.
        const std::string taken = fifo.drain();
        QVERIFY(!taken.empty() && taken.back() == '\n');
        QStringList captured;
        for (const QByteArray& line : QByteArray::fromStdString(taken).split('\n')) {
            // The text ends in a line end, so the split leaves an empty last piece.
            if (line.isEmpty())
                continue;
            const auto record = korvex::parseCaptureLine(line.toStdString());
            QVERIFY2(record, line.constData());
            captured << QString::fromStdString(record->bytes);
        }
        QCOMPARE(captured, logged.mid(0, failedAt));
    }

    void aStalledReaderStopsTheEvents() {
        Fifo fifo;
        QVERIFY(fifo.made());
        QVERIFY(fifo.openReader());
        korvex::EventLogModel log;
        korvex::BusTraffic traffic;
        korvex::recordEvents(traffic, log, std::make_unique<korvex::EventsFile>(fifo.path()));
        for (int i = 0; i < 2000; ++i)
            korvex::test::received(traffic, 1, longLine(i), "");
        // Reports go to the traffic here and not to the log, so the log holds the error alone.
        // Reports that come after the failure add no further line.
        QCOMPARE(logLines(log), QStringList{"Events File Error, Resource temporarily unavailable: "
                                            "the reader has taken nothing for 250 ms - 11"});
        const std::string taken = fifo.drain();
        QVERIFY(!taken.empty() && taken.back() == '\n');
    }

    void aStalledReaderStopsThePcapngFile() {
        Fifo fifo;
        QVERIFY(fifo.made());
        QVERIFY(fifo.openReader());
        korvex::EventLogModel log;
        korvex::BusTraffic traffic;
        korvex::recordPcap(
            traffic, log,
            std::make_unique<korvex::PcapFile>(fifo.path(), std::vector<std::string>{"sim"}));
        for (int i = 0; i < 2000; ++i)
            korvex::test::received(traffic, 1, longLine(i), "");
        QCOMPARE(logLines(log), QStringList{"Pcap File Error, Resource temporarily unavailable: "
                                            "the reader has taken nothing for 250 ms - 11"});
        // Whole blocks only: the reader finds the section and packets, each ending in its length.
        const std::string taken = fifo.drain();
        const auto reports = korvex::readRecording(taken);
        QVERIFY2(reports, reports ? "" : reports.error().c_str());
        // Guards against an early failure: the FIFO must have taken a good number of packets
        // before it was full.
        QVERIFY(reports->size() > 100);
        // With 450 reports the last must be longLine(449). Its first 12 characters are the 9 of
        // the fixed start and three digits, "08 50 06 449", so a lost or repeated packet shows.
        QCOMPARE(QString::fromStdString(reports->back().bytes).left(12),
                 QString::fromStdString(longLine(int(reports->size()) - 1)).left(12));
    }

    void aReaderThatLeavesGivesBrokenPipeNotASignal() {
        Fifo fifo;
        QVERIFY(fifo.made());
        QVERIFY(fifo.openReader());
        korvex::EventLogModel log;
        korvex::captureEventLog(log, std::make_unique<korvex::CaptureFile>(fifo.path()));
        log.append("before");
        QVERIFY(fifo.drain().ends_with(" before\n"));
        fifo.closeReader();
        // Without SIGPIPE blocked this would end the test program.
        log.append("after");
        log.append("later");
        // The error follows "after", whose write met the closed pipe. "later" brings no second
        // error.
        QCOMPARE(logLines(log),
                 (QStringList{"before", "after", "Capture File Error, Broken pipe - 32", "later"}));
        // A SIGPIPE raised while blocked stays pending and would strike once unblocked, so the
        // writer must also have consumed it.
        sigset_t pending;
        sigpending(&pending);
        QVERIFY(!sigismember(&pending, SIGPIPE));
    }
};

QTEST_MAIN(LineFileTest)
#include "line_file_test.moc"
