/*
 * Checks DeviceBackend against real pseudo-terminals, mostly through a PortControl, with the test
 * holding the pty's other end. Each DevicePortTest runs twice, with the device read on its own
 * thread and from the event loop, and the same results are expected of both. The tests wait with
 * QTest, which runs the event loop, so that notifications can arrive before the counters are
 * checked. DeviceOpenFailureTest covers paths the backend has to refuse and, where the path can be
 * watched, that it refused without opening them.
 */
#include "bus/comm_event.h"
#include "bus/decoder.h"
#include "bus/failure.h"
#include "bus/port_link.h"
#include "serial/port_control.h"
#include "serial/tty/device_backend.h"
#include "tests/support/manual_timer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/recording_sinks.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Includes zero, line ends and the control characters a terminal might act on, so a port not in
// raw mode would change or swallow some.
std::string everyByte() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Counts the whole process, all threads together, so a busy loop shows with either way of reading,
// while sleeping costs next to nothing.
std::chrono::milliseconds cpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

/// The port control on the slave of a pty this test made, the device read either way.
class DevicePortTest : public testing::TestWithParam<DeviceReading> {
protected:
    PortControl::BackendFactory factory() const {
        return [reading = GetParam()](const PortAddress& portAddress) {
            auto backend = std::make_unique<DeviceBackend>(std::get<DevicePort>(portAddress).path);
            // Set before the backend is handed over, so it holds when PortControl opens the
            // device.
            backend->setReading(reading);
            return backend;
        };
    }

    // Declared before `port`, whose initializer needs its path; it is also destroyed after it, so
    // the port goes before the pty does.
    test::Pty pty;
    PortControl port{PortMap{DevicePort{pty.path()}, DevicePort{pty.path()}}, factory()};
};

TEST_P(DevicePortTest, EveryByteWrittenOnTheLineArrivesThroughReceiveNotifications) {
    std::string received;
    // Written at once, the bytes are a stream without quiet: reports of 256, read the way
    // the decoder reads them, one Input per report.
    port.setOnComm([&] {
        // One notification may cover several reports, so input() is called until the buffer is
        // empty.
        while (port.commEvent() == CommEvent::kReceive && port.inBufferCount() > 0)
            received += port.input();
    });
    port.setPortOpen(true);
    const std::string bytes = everyByte() + everyByte();
    pty.write(bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= bytes.size(); }, 2000));
    EXPECT_EQ(received, bytes);
}

TEST_P(DevicePortTest, OutputGoesOutExactlyAndTheSendNotificationFollows) {
    int sends = 0;
    port.setOnComm([&] { sends += port.commEvent() == CommEvent::kSend; });
    port.setPortOpen(true);
    const std::string bytes = std::string("\x00\x00", 2) + everyByte() + "\r\n";
    port.setOutput(bytes);
    // Asks for one byte more than the 2 + 256 + 2 written, so that an added byte would show.
    EXPECT_EQ(pty.read(bytes.size() + 1, 500ms), bytes) << "nothing added, nothing changed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sends == 1; }, 2000));
    port.setOutput("");
    QTest::qWait(50);
    EXPECT_EQ(sends, 1) << "an empty write sends nothing";
}

TEST_P(DevicePortTest, DataLeftUnreadGivesOneNotificationPerArrivalAndStaysWaiting) {
    int receives = 0;
    port.setOnComm([&] { receives += port.commEvent() == CommEvent::kReceive; });
    port.setPortOpen(true);
    pty.write("08 50 00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives == 1; }, 2000));
    QTest::qWait(200);
    EXPECT_EQ(receives, 1) << "unread data raises no stream of notifications";
    pty.write("30 03");
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives == 2; }, 2000));
    // 8 + 5 characters: both reports are held, and waitingInput() shows them joined without taking
    // them, since input() still returns each.
    EXPECT_EQ(port.inBufferCount(), 13);
    EXPECT_EQ(port.waitingInput(), "08 50 0030 03");
    EXPECT_EQ(port.input(), "08 50 00") << "each report is read by itself";
    EXPECT_EQ(port.input(), "30 03");
}

TEST_P(DevicePortTest, MoreThanTheBackendHoldsWaitsInTheSystemAndNothingIsLost) {
    int receives = 0;
    port.setOnComm([&] { receives += port.commEvent() == CommEvent::kReceive; });
    port.setPortOpen(true);
    // The pattern repeats only after 251 bytes, a prime, so a lost or swapped block of a
    // power-of-two size would break it.
    std::string bytes;
    // More than the backend holds, less than a pty takes in while nobody reads.
    for (std::size_t i = 0; i < ReportFramer::kCapacity + 2048; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    pty.write(bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives >= 1; }, 2000));
    const auto cpuBefore = cpuTime();
    QTest::qWait(200);
    EXPECT_LT(cpuTime() - cpuBefore, 100ms) << "a full backend stops watching, not spins";

    std::string received;
    // Reading makes room, and the wait lets the backend fetch more from the system; the limit of
    // 100 rounds ends the loop when bytes are missing.
    for (int i = 0; i < 100 && received.size() < bytes.size(); ++i) {
        received += port.input();
        QTest::qWait(1);
    }
    EXPECT_EQ(received.size(), bytes.size());
    // Compared as a bool so that a mismatch does not print thousands of bytes.
    EXPECT_TRUE(received == bytes) << "every byte, in order";
}

TEST_P(DevicePortTest, ASecondOpenOfTheSameDeviceFailsBusy) {
    port.setPortOpen(true);
    DeviceBackend second(pty.path());
    try {
        second.open();
        FAIL() << "second open succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), EBUSY);
        EXPECT_NE(failure.description().find("in use"), std::string::npos);
    }
    port.setPortOpen(false);
    // The same object is used again, so a failed open must leave it able to try once more.
    EXPECT_NO_THROW(second.open()) << "released by the close";
}

TEST_P(DevicePortTest, DtrOnAPseudoTerminalFailsHonestly) {
    port.setPortOpen(true);
    try {
        // A pty has no modem lines, so ENOTTY has to reach the caller instead of the call passing
        // without effect.
        port.setDTREnable(true);
        FAIL() << "DTR on a pty succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ENOTTY);
    }
}

TEST_P(DevicePortTest, HangUpGivesOneErrorLineNoSpinAndALaterOpenWorks) {
    test::Pty next;
    // Port 1 is the pty that will be lost, port 2 the one opened afterwards.
    PortControl comInterface(PortMap{DevicePort{pty.path()}, DevicePort{next.path()}}, factory());
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    Decoder decoder(comInterface, log, values);
    test::ManualTimer ctsWait;
    PortLink link(comInterface, log, decoder, ctsWait);
    int notifications = 0;
    comInterface.setOnComm([&] {
        ++notifications;
        link.OnComm();
    });
    link.startupOpen();

    pty.write("08 50 00");
    // Each report adds two log lines here, the first being the report itself; hence 2 now, 3 after
    // the loss and 5 at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines.size() == 2; }, 2000));
    EXPECT_EQ(log.lines[0], "08 50 00");

    pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines.size() == 3; }, 2000));
    EXPECT_EQ(log.lines[2], "Communications Error, Input/output error - 5");
    const int afterLoss = notifications;
    // Both baselines are taken after the loss has been reported, so only what follows counts.
    const auto cpuBefore = cpuTime();
    QTest::qWait(300);
    EXPECT_EQ(notifications, afterLoss) << "the lost device is not watched any more";
    EXPECT_LT(cpuTime() - cpuBefore, 150ms) << "no busy loop";
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(comInterface.inBufferCount(), 0) << "the loss was told once already";
    // The plus turns each lambda into a plain function pointer; without it the two have different
    // types and the list would not compile.
    for (const auto& access : {+[](PortControl& p) { p.setOutput("x"); },
                               +[](PortControl& p) {
                                   p.setDTREnable(false);
                               }}) {
        try {
            access(comInterface);
            ADD_FAILURE() << "an access on the lost device succeeded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), EIO);
        }
    }

    // The lost port is left by choosing port 2, and the same PortControl must open and read again.
    link.selectPort(2);
    ASSERT_TRUE(comInterface.isOpen());
    next.write("30 03");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines.size() == 5; }, 2000));
    EXPECT_EQ(log.lines[3], "30 03");
}

INSTANTIATE_TEST_SUITE_P(Reading, DevicePortTest,
                         testing::Values(DeviceReading::OwnThread, DeviceReading::EventLoop),
                         [](const testing::TestParamInfo<DeviceReading>& info) {
                             return info.param == DeviceReading::OwnThread ? "OwnThread"
                                                                           : "EventLoop";
                         });

enum class Target { Missing, RegularFile, Directory, Console };

struct OpenFailureRow {
    const char* name;
    Target target;
    // An errno value, or the backend's own kConsoleRefused.
    std::int32_t number;
    const char* descriptionPart;
};

void PrintTo(const OpenFailureRow& row, std::ostream* out) {
    *out << row.name;
}

class DeviceOpenFailureTest : public testing::TestWithParam<OpenFailureRow> {};

TEST_P(DeviceOpenFailureTest, RefusesWithItsReasonBeforeOpeningTheDevice) {
    const OpenFailureRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    test::Pty pty;
    // Laid out as /proc/consoles: the second line carries the pty's own major and minor numbers,
    // so the match has to be made by device number, since the name ttyX is not the pty's.
    const std::string consoles = base + "/consoles";
    std::ofstream(consoles) << "ttyS9                -W- (EC  p a)    4:73\n"
                            << "ttyX                 -W- (EC  p a)    " << major(pty.device())
                            << ":" << minor(pty.device()) << "\n";
    std::string path;
    switch (row.target) {
    case Target::Missing:
        path = base + "/ttyUSB9";
        break;
    case Target::RegularFile:
        path = base + "/file";
        std::ofstream(path) << "08 50 00";
        break;
    case Target::Directory:
        path = base;
        break;
    case Target::Console:
        path = pty.path();
        break;
    }

    // An IN_OPEN event on the path would show that the backend opened it before refusing.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // A missing path cannot be watched, so that row skips the check below.
    const bool watched = inotify_add_watch(watch, path.c_str(), IN_OPEN) >= 0;

    DeviceBackend backend(path, consoles);
    try {
        backend.open();
        FAIL() << "open of " << path << " succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), row.number);
        EXPECT_NE(failure.description().find(row.descriptionPart), std::string::npos)
            << failure.description();
    }
    if (watched) {
        // The descriptor does not block, so with no event waiting the read fails instead of
        // hanging.
        char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << path << " was opened";
        // The watch sees opens at all: one of the test's own.
        const int probe = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        ASSERT_GE(probe, 0);
        ::close(probe);
        // Without this, a watch that reports nothing would pass as a device left alone.
        EXPECT_GT(::read(watch, events, sizeof events), 0);
    }
    ::close(watch);
}

const OpenFailureRow kOpenFailureRows[] = {
    {"MissingPath", Target::Missing, ENOENT, "No such file"},
    {"RegularFile", Target::RegularFile, ENOTTY, "not a serial device"},
    {"Directory", Target::Directory, ENOTTY, "not a serial device"},
    {"ActiveConsole", Target::Console, DeviceBackend::kConsoleRefused, "system console"},
};

INSTANTIATE_TEST_SUITE_P(Rows, DeviceOpenFailureTest, testing::ValuesIn(kOpenFailureRows),
                         [](const testing::TestParamInfo<OpenFailureRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace korvex
