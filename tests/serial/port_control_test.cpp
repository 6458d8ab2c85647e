/*
 * Drives PortControl through a fake backend and checks what a caller sees: which backend an open
 * makes, how received text comes out as reports, when OnComm runs and how failures surface. After
 * a successful open, world.current is the live fake; a test feeds it characters, raises
 * notification codes or loses the port on it, then looks at the result through the port.
 * Notifications wait for the Qt event loop, so a test has to run the loop before it checks what
 * OnComm saw.
 */
#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/port_backend.h"
#include "serial/port_control.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

namespace korvex {
namespace {

/// What the fake backends of one test share with it.
struct FakeWorld {
    std::optional<Failure> openFailure;
    std::vector<PortAddress> made;
    std::vector<std::string> calls;
    // The backend whose open last succeeded, or null. Not owned here: the port holds the backend,
    // which clears this pointer as it closes.
    class FakeBackend* current = nullptr;
    /// Whether the source may still hold characters it has not handed over.
    bool unread = false;
};

class FakeBackend final : public PortBackend {
public:
    explicit FakeBackend(FakeWorld& world)
        : m_world(world) {}
    // Closing cannot be left to the base destructor: by then the override of closePort() is out of
    // reach, and the world would keep a pointer to a dead backend.
    ~FakeBackend() override { close(); }

    void setDtr(bool high) override {
        throwIfLost();
        m_world.calls.push_back(high ? "dtr=1" : "dtr=0");
    }
    void write(std::string_view bytes) override {
        throwIfLost();
        m_world.calls.push_back("write=" + std::string(bytes));
    }
    void raise(std::int16_t code) { notify(code); }
    void raiseFromThread(std::int16_t code) { notifyFromThread(code); }
    void feed(std::string_view bytes) { received(bytes); }
    // Takes the arrival stamp from the test, so that a report can be older than its gap without
    // any waiting.
    void feedAt(std::string_view bytes, const Arrival& at) { received(bytes, at); }
    void loseIt(const Failure& failure) { lose(failure); }

private:
    bool nothingUnread() override { return !m_world.unread; }
    void openPort() override {
        // Logged before the failure is thrown, so a refused open shows up too; current is set last
        // and never names a backend that did not open.
        m_world.calls.push_back("open");
        if (m_world.openFailure)
            throw *m_world.openFailure;
        m_world.current = this;
    }
    void closePort() noexcept override {
        // A backend that never opened or is closed already is not current, so closing it again
        // adds no second entry to the log.
        if (m_world.current == this) {
            m_world.calls.push_back("close");
            m_world.current = nullptr;
        }
    }

    FakeWorld& m_world;
};

class PortControlTest : public testing::Test {
protected:
    PortControl::BackendFactory factory() {
        return [this](const PortAddress& portAddress) {
            world.made.push_back(portAddress);
            return std::make_unique<FakeBackend>(world);
        };
    }

    /// Runs the event loop until nothing more is delivered (bounded).
    void settle() {
        // A fixed number of turns, as one delivery may queue another. No turn waits, so a timer
        // that is not yet due does not fire here.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before the port because members are destroyed in reverse order: the port's backend
    // still writes to the world as it closes.
    FakeWorld world;
    // Ports are numbered by place from 1: the simulated one is 1 and selected at first, /dev/fake2
    // is 2, and 0 and 3 name nothing.
    PortControl port{PortMap{SimPort{}, DevicePort{"/dev/fake2"}}, factory()};
};

TEST_F(PortControlTest, OpensTheBackendOfTheSelectedNumber) {
    port.setPortOpen(true);
    port.setPortOpen(false);
    port.setCommPort(2);
    port.setPortOpen(true);
    ASSERT_EQ(world.made.size(), 2u);
    EXPECT_EQ(world.made[0], PortAddress(SimPort{}));
    EXPECT_EQ(world.made[1], PortAddress(DevicePort{"/dev/fake2"}));
    EXPECT_EQ(port.selectedPortText(), "/dev/fake2");
    port.setDTREnable(true);
    // The length is given because a plain C string would end at the NUL. In the expected log
    // entry, 8 is the six characters of "write=" plus these two bytes.
    port.setOutput(std::string("\x00\x01", 2));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"open", "close", "open", "dtr=1",
                                                     std::string("write=\x00\x01", 8)}));
    EXPECT_EQ(port.inputLen(), 0);
}

// The stamps lie in the past, so the second report's gap has already passed when it is read. The
// wall times, 1000 and 2000 hours from the epoch, bear no relation to the steady ones, so neither
// can have been worked out from the other.
TEST_F(PortControlTest, InputTellsWhenEachReportCame) {
    using namespace std::chrono_literals;
    port.setPortOpen(true);
    const auto now = std::chrono::steady_clock::now();
    const Arrival first{now - 40ms, std::chrono::system_clock::time_point(1000h)};
    const Arrival second{now - 20ms, std::chrono::system_clock::time_point(2000h)};
    world.current->feedAt("08 50 00", first);
    world.current->feedAt("30 03", second);
    EXPECT_EQ(port.input(), "08 50 00");
    // Belongs to the report the latest input() returned, so ask before the next input().
    EXPECT_EQ(port.inputArrival().steady, first.steady);
    EXPECT_EQ(port.inputArrival().wall, first.wall);
    EXPECT_EQ(port.input(), "30 03");
    EXPECT_EQ(port.inputArrival().steady, second.steady);
    EXPECT_EQ(port.inputArrival().wall, second.wall);
}

// The receive reads complete a report whose gap has passed only when its source holds
// nothing more: the rest may be waiting unread.
TEST_F(PortControlTest, ReadsLeaveAReportWhoseRestMayWaitUnread) {
    using namespace std::chrono_literals;
    // A gap long enough that the check right after " world" never comes after it, however
    // late this thread runs.
    port.setReportGap(500ms);
    port.setPortOpen(true);
    // Stamped 600 ms ago against a gap of 500 ms: by time alone this report is over, and only the
    // unread flag holds it back.
    world.current->feedAt("hello", arrivalAt(std::chrono::steady_clock::now() - 600ms));
    world.unread = true;
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_EQ(port.input(), "");
    world.current->feed(" world");
    world.unread = false;
    EXPECT_EQ(port.inBufferCount(), 0) << "the rest came just now: the gap starts again";
    // Sleeping does not run the event loop, so no gap timer can fire. The read itself has to find
    // that 600 ms of quiet exceed the 500 and complete all 5 + 6 characters.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(port.inBufferCount(), 11);
    EXPECT_EQ(port.input(), "hello world");
}

// A source read on the GUI thread: text that first waits the long gap (a digit) and goes on as
// plain text ends at the plain gap, before the next report comes; the gap timer armed for the
// long gap at the first character would join the two.
TEST_F(PortControlTest, TheGapTimerEndsAReportAtADeadlineThatCameNearer) {
    using namespace std::chrono_literals;
    std::vector<std::string> reports;
    // One receive notification may stand for several reports, so the handler reads until input()
    // comes back empty.
    port.setOnComm([&] {
        for (std::string text = port.input(); !text.empty(); text = port.input())
            reports.push_back(text);
    });
    port.setReportGap(20ms);
    port.setPortOpen(true);
    // A lone digit waits ten gaps, here 200 ms. The characters after it make the text plain, due
    // 20 ms after them, so the 100 ms wait ends past the near deadline and short of the far one.
    // With the timer left at 200 ms, "noise" would join the same report.
    world.current->feed("3");
    world.current->feed("0 \x9b");
    // The gap timer is due before the end of this wait, whose own timer runs after it however
    // late this thread runs.
    test::spin(100);
    world.current->feed("noise");
    ASSERT_TRUE(test::waitUntil([&] { return reports.size() >= 2; }, 3000)) << reports.size();
    EXPECT_EQ(reports, (std::vector<std::string>{"30 \x9b", "noise"}));
}

// One failing call: `before` prepares port and world, `access` must throw a Failure carrying
// `number`, and `openAfter` tells whether the port is open afterwards.
struct FailureRow {
    const char* name;
    std::function<void(PortControl&, FakeWorld&)> before;
    std::function<void(PortControl&)> access;
    std::int32_t number;
    bool openAfter;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class PortControlFailureTest : public PortControlTest,
                               public testing::WithParamInterface<FailureRow> {};

TEST_P(PortControlFailureTest, FailsClearlyAndLeavesTheStateAlone) {
    const FailureRow& row = GetParam();
    row.before(port, world);
    // Read after `before`, which may choose a number itself: in OpenPortThree it is 3, and the
    // failed open must keep it.
    const std::int16_t numberBefore = port.commPort();
    try {
        row.access(port);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), row.number);
        EXPECT_FALSE(failure.description().empty());
    }
    EXPECT_EQ(port.isOpen(), row.openAfter);
    EXPECT_EQ(port.commPort(), numberBefore);
}

void openIt(PortControl& port, FakeWorld&) {
    port.setPortOpen(true);
}
void nothing(PortControl&, FakeWorld&) {}

// Choosing number 0 or 3 is accepted in `before`; only the open that follows fails. The backend's
// own 16 has to reach the caller as it was thrown. The WhileClosed rows expect kNotOpen from reads
// as well as writes.
const FailureRow kFailureRows[] = {
    {"CommPortWhileOpen", openIt, [](PortControl& p) { p.setCommPort(2); },
     PortControlFailure::kPortOpen, true},
    {"OpenWhileOpen", openIt, [](PortControl& p) { p.setPortOpen(true); },
     PortControlFailure::kAlreadyOpen, true},
    {"OpenPortThree", [](PortControl& p, FakeWorld&) { p.setCommPort(3); },
     [](PortControl& p) { p.setPortOpen(true); }, PortControlFailure::kUnknownPort, false},
    {"OpenPortZero", [](PortControl& p, FakeWorld&) { p.setCommPort(0); },
     [](PortControl& p) { p.setPortOpen(true); }, PortControlFailure::kUnknownPort, false},
    {"BackendRefusesOpen",
     [](PortControl&, FakeWorld& w) { w.openFailure = Failure(16, "Device or resource busy"); },
     [](PortControl& p) { p.setPortOpen(true); }, 16, false},
    {"DtrWhileClosed", nothing, [](PortControl& p) { p.setDTREnable(true); },
     PortControlFailure::kNotOpen, false},
    {"OutputWhileClosed", nothing, [](PortControl& p) { p.setOutput("x"); },
     PortControlFailure::kNotOpen, false},
    {"InputWhileClosed", nothing, [](PortControl& p) { p.input(); }, PortControlFailure::kNotOpen,
     false},
    {"CountWhileClosed", nothing, [](PortControl& p) { p.inBufferCount(); },
     PortControlFailure::kNotOpen, false},
    {"WaitingInputWhileClosed", nothing, [](PortControl& p) { p.waitingInput(); },
     PortControlFailure::kNotOpen, false},
};

// The row's name becomes the end of the test's name, so it must be unique in its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, PortControlFailureTest, testing::ValuesIn(kFailureRows),
                         [](const testing::TestParamInfo<FailureRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PortControlTest, AFailedOpenLeavesNoBackendAndALaterOpenWorks) {
    world.openFailure = Failure(2, "No such file or directory");
    EXPECT_THROW(port.setPortOpen(true), Failure);
    EXPECT_FALSE(port.isOpen());
    world.openFailure.reset();
    port.setPortOpen(true);
    EXPECT_TRUE(port.isOpen());
}

TEST_F(PortControlTest, TheReceiveBufferHoldsTheBufferAndOneReportAndReportsWhatIsDropped) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    std::string bytes;
    // 1500 characters covering all byte values, NUL included, against room for 1280: five reports
    // of 256 fit and the last 220 are dropped.
    for (int i = 0; i < 1500; ++i)
        bytes += static_cast<char>(i % 256);
    world.current->feed(bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.inBufferCount() == 1280; }, 5000));
    settle();
    // One overflow stands for all 220 lost characters and comes ahead of the receive notification.
    // The handler reads nothing, so the buffer stays full.
    EXPECT_EQ(seen, (std::vector<std::int16_t>{CommEvent::kReceiveOverflow, CommEvent::kReceive}));
    EXPECT_EQ(port.waitingInput(), bytes.substr(0, 1280)) << "shown, not taken";
    for (int report = 0; report < 5; ++report)
        EXPECT_EQ(port.input(), bytes.substr(report * 256, 256)) << "a stream is cut at 256";
    EXPECT_EQ(port.input(), "");
    EXPECT_EQ(port.inBufferCount(), 0);
}

// The loss is told by the first read after what came before it; the reads after that find
// nothing, so that a pass in progress logs the loss once. Writes keep failing.
TEST_F(PortControlTest, ReportsWaitingComeOutBeforeTheLossFailsOnce) {
    port.setPortOpen(true);
    world.current->feed("08 50 00");
    // Waits until the first report is complete, so that what is fed next is a report of its own,
    // still arriving when the loss comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.inBufferCount() == 8; }, 5000));
    world.current->feed("30 0");
    world.current->loseIt(Failure(5, "Input/output error"));
    EXPECT_EQ(port.input(), "08 50 00");
    EXPECT_EQ(port.input(), "30 0") << "the report cut short by the loss is kept";
    // The failure comes from whichever read first finds no text left; here that is the count, as
    // the two input() calls took both reports.
    EXPECT_THROW(port.inBufferCount(), Failure);
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_EQ(port.input(), "");
    EXPECT_EQ(port.waitingInput(), "");
    EXPECT_THROW(port.setOutput("x"), Failure);
    EXPECT_THROW(port.setDTREnable(true), Failure);

    port.setPortOpen(false);
    port.setPortOpen(true);
    world.current->loseIt(Failure(5, "Input/output error"));
    EXPECT_THROW(port.input(), Failure) << "a new open tells its own loss";
}

// A write that meets the loss tells it; the receive reads after it stay silent.
TEST_F(PortControlTest, ALossMetByAWriteIsNotToldAgainByTheReads) {
    port.setPortOpen(true);
    world.current->loseIt(Failure(5, "Input/output error"));
    EXPECT_THROW(port.setDTREnable(true), Failure);
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_EQ(port.input(), "");
}

TEST_F(PortControlTest, ALostPortDropsWhatIsQueuedAndIsReportedOnce) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    for (int i = 0; i < 1000; ++i)
        world.current->raise(CommEvent::kCtsChange);
    world.current->loseIt(Failure(104, "Connection reset by peer"));
    for (int i = 0; i < 10; ++i) {
        world.current->raise(CommEvent::kCtsChange);
        world.current->raiseFromThread(CommEvent::kRing);
    }
    settle();
    // The loss is announced as a receive notification, which leads a handler to the reads, where
    // the Failure is thrown.
    EXPECT_EQ(seen, std::vector<std::int16_t>{CommEvent::kReceive});
}

// Helper threads may have more waiting than is kept; the loss is never among what is dropped.
TEST_F(PortControlTest, TheLossOutlastsAFloodFromHelperThreads) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    for (int i = 0; i < 5000; ++i)
        world.current->raiseFromThread(CommEvent::kDsrChange);
    world.current->loseIt(Failure(5, "Input/output error"));
    settle();
    EXPECT_EQ(seen, std::vector<std::int16_t>{CommEvent::kReceive});
    // Delivering the notification did not use up the failure, because the handler made no read.
    EXPECT_THROW(port.input(), Failure);
}

TEST_F(PortControlTest, FloodsOfNotificationsStayBounded) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    // The loop does not run during these 400000 posts. Framing errors and breaks merge with the
    // one already waiting, so one of each remains. CTS and DSR changes are queued singly, up to
    // kMaxQueuedPerCode for each code, on the direct route (CTS) and the helper-thread route (DSR)
    // alike.
    for (int i = 0; i < 100000; ++i) {
        world.current->raise(CommEvent::kFramingError);
        world.current->raise(CommEvent::kBreak);
        world.current->raise(CommEvent::kCtsChange);
        world.current->raiseFromThread(CommEvent::kDsrChange);
    }
    for (int i = 0; i < 1000; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), CommEvent::kFramingError), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), CommEvent::kBreak), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), CommEvent::kCtsChange),
              static_cast<long>(PortControl::kMaxQueuedPerCode));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), CommEvent::kDsrChange),
              static_cast<long>(PortControl::kMaxQueuedPerCode));
}

TEST_F(PortControlTest, ACtsChangeGoesAheadOfQueuedReceiveWork) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    // The CTS changes go in before the waiting receive notification, and so before the framing
    // error behind it, but not before the send queued ahead of both. Two changes stay two,
    // whichever route they took.
    world.current->raise(CommEvent::kSend);
    world.current->raise(CommEvent::kReceive);
    world.current->raise(CommEvent::kFramingError);
    world.current->raise(CommEvent::kCtsChange);
    world.current->raiseFromThread(CommEvent::kCtsChange);
    settle();
    EXPECT_EQ(seen, (std::vector<std::int16_t>{CommEvent::kSend, CommEvent::kCtsChange,
                                               CommEvent::kCtsChange, CommEvent::kReceive,
                                               CommEvent::kFramingError}));
}

// From a backend's post to OnComm is one queued hop, whichever way the post came in: one
// turn of the event loop delivers it.
TEST_F(PortControlTest, ANotificationReachesOnCommInOneTurnOfTheLoop) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    world.current->raise(CommEvent::kReceive);
    // Exactly one turn: settle() would hide a second hop.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<std::int16_t>{CommEvent::kReceive});
    world.current->raiseFromThread(CommEvent::kCtsChange);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<std::int16_t>{CommEvent::kReceive, CommEvent::kCtsChange}));
}

TEST_F(PortControlTest, EventsReachOnCommFromTheLoopOneAtATime) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    int depth = 0;
    int deepest = 0;
    port.setOnComm([&] {
        ++depth;
        deepest = std::max(deepest, depth);
        seen.push_back(port.commEvent());
        // Only the first call posts kRing, or the deliveries would never end. It joins behind the
        // two notifications already queued and so comes last.
        if (seen.size() == 1)
            world.current->raise(CommEvent::kRing);
        // A handler that lets the loop run must not get the next notification inside.
        QCoreApplication::processEvents();
        --depth;
    });
    world.current->raise(CommEvent::kCtsChange);
    world.current->raise(CommEvent::kSend);
    world.current->raise(CommEvent::kFramingError);
    EXPECT_TRUE(seen.empty()) << "never delivered from inside the backend's call";
    settle();
    EXPECT_EQ(seen, (std::vector<std::int16_t>{CommEvent::kCtsChange, CommEvent::kSend,
                                               CommEvent::kFramingError, CommEvent::kRing}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(port.commEvent(), CommEvent::kRing);
}

TEST_F(PortControlTest, AWaitingReceiveEventTakesInLaterOnes) {
    port.setPortOpen(true);
    std::vector<std::int16_t> seen;
    port.setOnComm([&] { seen.push_back(port.commEvent()); });
    // The second and fourth posts find a receive notification already waiting and add nothing, so
    // three become one.
    world.current->raise(CommEvent::kReceive);
    world.current->raise(CommEvent::kReceive);
    world.current->raise(CommEvent::kCtsChange);
    world.current->raise(CommEvent::kReceive);
    settle();
    // The CTS change goes ahead of the receive notification waiting before it.
    EXPECT_EQ(seen, (std::vector<std::int16_t>{CommEvent::kCtsChange, CommEvent::kReceive}));
    world.current->raise(CommEvent::kReceive);
    settle();
    EXPECT_EQ(seen.size(), 3u) << "once delivered, a new arrival is a new notification";
}

TEST_F(PortControlTest, ClosingDropsQueuedEventsAndWaitingCharacters) {
    port.setPortOpen(true);
    world.current->feed("30 03");
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.inBufferCount() == 5; }, 5000));
    world.current->feed("08 5");
    int calls = 0;
    // Set only once the first report is complete, so the count covers just what is delivered from
    // here on.
    port.setOnComm([&] { ++calls; });
    world.current->raise(CommEvent::kReceive);
    port.setPortOpen(false);
    port.setPortOpen(true);
    settle();
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(port.inBufferCount(), 0) << "nor does the report that was still arriving come";
    EXPECT_EQ(port.commEvent(), 0);
}

// What a receive path that works in slices asks after each pass: whether a CTS change
// waits, whichever way it came in, until it is delivered.
struct CtsWaitingRow {
    const char* name;
    // Posts the row's notifications, with at most one CTS change: a second would still be waiting
    // while the first is handled and fail that check.
    std::function<void(FakeBackend&)> raise;
    bool waiting;
};

void PrintTo(const CtsWaitingRow& row, std::ostream* out) {
    *out << row.name;
}

class CtsWaitingTest : public PortControlTest, public testing::WithParamInterface<CtsWaitingRow> {};

TEST_P(CtsWaitingTest, ACtsChangeWaitsUntilItIsDelivered) {
    port.setPortOpen(true);
    EXPECT_FALSE(port.ctsChangeWaiting());
    bool waitingWhileHandled = false;
    port.setOnComm([&] {
        if (port.commEvent() == CommEvent::kCtsChange)
            waitingWhileHandled = waitingWhileHandled || port.ctsChangeWaiting();
    });
    GetParam().raise(*world.current);
    // Asked before the loop runs: a change posted by a helper thread must count at once, not only
    // after the loop has picked it up.
    EXPECT_EQ(port.ctsChangeWaiting(), GetParam().waiting);
    settle();
    EXPECT_FALSE(port.ctsChangeWaiting());
    EXPECT_FALSE(waitingWhileHandled) << "the one being handled no longer waits";
}

// Joins before returning, so the post has been made by then and the backend cannot go away under
// the thread.
void fromThread(FakeBackend& backend, std::int16_t code) {
    std::thread([&backend, code] { backend.raiseFromThread(code); }).join();
}

const CtsWaitingRow kCtsWaitingRows[] = {
    {"Nothing", [](FakeBackend&) {}, false},
    {"FromTheGuiThread", [](FakeBackend& b) { b.raise(CommEvent::kCtsChange); }, true},
    {"FromAHelperThread", [](FakeBackend& b) { fromThread(b, CommEvent::kCtsChange); }, true},
    {"BehindOtherNotifications",
     [](FakeBackend& b) {
         b.raise(CommEvent::kSend);
         b.raise(CommEvent::kFramingError);
         b.raise(CommEvent::kCtsChange);
         fromThread(b, CommEvent::kReceive);
     },
     true},
    {"OnlyOtherNotifications",
     [](FakeBackend& b) {
         b.raise(CommEvent::kReceive);
         b.raise(CommEvent::kSend);
         b.raise(CommEvent::kDsrChange);
         b.raise(CommEvent::kFramingError);
         fromThread(b, CommEvent::kReceive);
         fromThread(b, CommEvent::kDsrChange);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtsWaitingTest, testing::ValuesIn(kCtsWaitingRows),
                         [](const testing::TestParamInfo<CtsWaitingRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PortControlTest, ClosingForgetsAWaitingCtsChange) {
    port.setPortOpen(true);
    world.current->raise(CommEvent::kCtsChange);
    fromThread(*world.current, CommEvent::kCtsChange);
    port.setPortOpen(false);
    // Asking a closed port answers false; unlike the receive reads, it does not fail.
    EXPECT_FALSE(port.ctsChangeWaiting());
    port.setPortOpen(true);
    EXPECT_FALSE(port.ctsChangeWaiting());
}

} // namespace
} // namespace korvex
