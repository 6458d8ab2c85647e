/*
 * Runs the network backend against a real ser2net process that joins a loopback TCP port to a
 * pseudo-terminal. What a test writes to the pty comes out of the backend, and what it writes to
 * the backend comes out of the pty. The fixture writes the configuration, starts ser2net and opens
 * the backend through it, and a sink records the backend's event codes in m_events. The waits run
 * the Qt event loop, because without it the socket makes no progress and no events are recorded.
 */
#include "tests/network/loopback.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"

#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/rfc2217/network_backend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::waitUntil;

constexpr char kSer2net[] = "/usr/sbin/ser2net";

// ser2net serving a pseudo-terminal the test holds, on a free loopback port.
class Ser2netTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(kSer2net).isExecutable())
            GTEST_SKIP() << kSer2net << " is not installed (Debian package ser2net)";
        // The port must be one nobody listens on, because ser2net binds it itself from the
        // configuration below.
        m_port = testing::closedPort();
        const QString config = m_dir.filePath("ser2net.yaml");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString("connection: &korvex\n"
                           "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                           "  connector: serialdev,%2,9600n81,local\n")
                       .arg(m_port)
                       .arg(QString::fromStdString(m_pty.path()))
                       .toUtf8());
        // Closing writes the buffered text out, so ser2net finds a complete configuration when it
        // starts.
        file.close();
        // With both channels merged, the readAll() in the failure message below also shows what
        // ser2net wrote to stderr.
        m_ser2net.setProcessChannelMode(QProcess::MergedChannels);
        // The -n option keeps ser2net in the foreground. A daemon that forked away would no longer
        // be the process that m_ser2net watches and kills.
        m_ser2net.start(kSer2net, {"-n", "-u", "-c", config, "-P", m_dir.filePath("ser2net.pid")});
        ASSERT_TRUE(m_ser2net.waitForStarted(3000));

        m_backend = std::make_unique<NetworkBackend>("127.0.0.1", m_port);
        // The sink is set before open(), so events raised from the opening onwards are recorded
        // too.
        m_sink = testing::setEventSink(*m_backend,
                                       [this](std::int16_t code) { m_events.push_back(code); });
        // ser2net needs a moment before it listens; try the open a bounded number of times.
        const QDeadlineTimer deadline(5000);
        while (true) {
            try {
                m_backend->open();
                break;
            } catch (const Failure& failure) {
                // Only a refused connection is tried again, since that is what a port without a
                // listener gives. Another failure, or a refusal after the 5 s, ends the setup with
                // ser2net's own output in the message.
                if (failure.number() != ECONNREFUSED || deadline.hasExpired())
                    FAIL() << "cannot open through ser2net: " << failure.description()
                           << "; ser2net said: " << m_ser2net.readAll().toStdString();
                testing::spin(50);
            }
        }
    }

    // Also runs after a skip or a failed assertion in SetUp, so the backend may still be null and
    // the process may never have started.
    void TearDown() override {
        if (m_backend)
            m_backend->close();
        if (m_ser2net.state() != QProcess::NotRunning) {
            m_ser2net.kill();
            m_ser2net.waitForFinished(3000);
        }
    }

    // What arrives on the pty master within `ms`, until `wanted` bytes came. Runs the event
    // loop meanwhile, which is where the socket sends.
    std::string readMaster(std::size_t wanted, int ms = 3000) {
        std::string got;
        waitUntil(
            [&] {
                // Bytes add up over the polls. On a timeout the caller gets the part that came,
                // and its comparison then shows what is missing.
                got += m_pty.readAvailable();
                return got.size() >= wanted;
            },
            ms);
        return got;
    }

    std::size_t count(std::int16_t code) const {
        return static_cast<std::size_t>(std::count(m_events.begin(), m_events.end(), code));
    }

    // Declared before the process, so the directory with its configuration is removed only after
    // the QProcess is gone.
    QTemporaryDir m_dir;
    QProcess m_ser2net;
    test::Pty m_pty;
    std::uint16_t m_port = 0;
    std::unique_ptr<NetworkBackend> m_backend;
    std::vector<std::int16_t> m_events;
    // Declared last and so destroyed first, because its function pushes into m_events.
    std::unique_ptr<testing::EventSink> m_sink;
};

TEST_F(Ser2netTest, BytesFromTheLineArriveExactly) {
    // Holds 0xFF, which telnet must double on the wire and undo again, and a zero byte, which the
    // s suffix keeps from ending the string.
    const std::string report = "08 50 00\xff\x00\x80"s;
    ASSERT_TRUE(m_pty.write(report));
    std::string got;
    ASSERT_TRUE(waitUntil([&] {
        // m_events is not cleared, so from the first receive event on every poll reads, and a
        // report that comes in parts is still collected.
        if (count(CommEvent::kReceive) > 0)
            testing::readInto(*m_backend, got);
        return got.size() >= report.size();
    }));
    EXPECT_EQ(got, report);
}

// ser2net forwards the characters of a paced line as they come (or in its short batches);
// each report still comes out whole, one take each, in order.
TEST_F(Ser2netTest, PacedReportsArriveWholeOneTakeEach) {
    using namespace std::chrono_literals;
    const std::vector<std::string> reports{"08 50 00", "30 80 09", "08 0A", "08 42 15", "30 03"};
    std::vector<test::PacedWriter::Report> paced;
    // The times given to the writer grow with the index: 40, 60, 80, 100 and 120 ms for the five
    // reports.
    for (std::size_t i = 0; i < reports.size(); ++i)
        paced.push_back({std::chrono::milliseconds(40 + 20 * static_cast<int>(i)), reports[i]});
    test::PacedWriter board(m_pty, paced);
    std::vector<std::string> taken;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Several reports may be waiting by the time a poll runs, so each poll takes all of
            // them, in order.
            while (m_backend->waitingCount() > 0)
                taken.push_back(m_backend->takeReport().text);
            return taken.size() >= reports.size();
        },
        5000))
        << taken.size() << " reports";
    EXPECT_EQ(taken, reports);
}

TEST_F(Ser2netTest, OutputReachesTheLineExactlyAndSendFollows) {
    // Three of the six bytes are 0xFF. Telnet doubles each, so nine bytes travel, and the line
    // must see the six again.
    const std::string frame = "\x10\xff\x00\xff\xff\x33"s;
    m_backend->write(frame);
    EXPECT_EQ(readMaster(frame.size()), frame);
    EXPECT_TRUE(waitUntil([&] { return count(CommEvent::kSend) == 1; }));
}

TEST_F(Ser2netTest, Ser2netEndingIsALostConnection) {
    m_ser2net.kill();
    m_ser2net.waitForFinished(3000);
    // The loss is announced as a receive event. The read that follows it is what throws the
    // Failure.
    EXPECT_TRUE(waitUntil([&] { return count(CommEvent::kReceive) == 1; }));
    std::string sink;
    EXPECT_THROW(testing::readInto(*m_backend, sink), Failure);
}

} // namespace
} // namespace korvex
