// The recorder's event loop, through Qt's own API: this program's QCoreApplication runs on it
// (test_main.cpp). Every wait is bounded by a guard timer or a thread that wakes it.

#include "serial/readiness_loop.h"
#include "tools/korvex-record/epoll_event_dispatcher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using korvex::record::EpollEventDispatcher;

/// A pipe, both ends closed at the end.
struct Pipe {
    // An end that is -1 is closed or was never opened. closeEnd() relies on this, so the
    // destructor may close again what a test has already closed.
    int fds[2] = {-1, -1};
    // Non-blocking, because the handlers read until nothing is left, and the last read must return
    // instead of stopping the test.
    Pipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    // Closing the write end (1) is how the tests cause a hang-up on the read end.
    void closeEnd(int end) {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
    // A failed ASSERT leaves only this function, and the calling test goes on.
    void put(char c = 'x') { ASSERT_EQ(::write(fds[1], &c, 1), 1); }
};

/// Runs passes that may wait until `done` holds, for at most 5 s (a guard timer wakes the
/// loop); gives whether it held.
template <typename Done> bool runUntil(Done done) {
    // The timer does two jobs: it limits the time, and it wakes a pass that would otherwise wait
    // for ever because nothing else happens.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(5000);
    while (!done() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more, since the condition may have come true in the same pass that ended the
    // guard.
    return done();
}

/// Passes that do not wait, enough for anything ready to be handled.
void runReady() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(EpollEventDispatcherTest, IsTheEventLoopOfThisProgram) {
    // The cast gives null for any other dispatcher. If it did, the tests below would be exercising
    // another event loop.
    EXPECT_NE(dynamic_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
}

TEST(EpollEventDispatcherTest, AReadNotifierIsActivatedByInputAndHangUpOnly) {
    Pipe pipe;
    QSocketNotifier notifier(pipe.fds[0], QSocketNotifier::Read);
    int activations = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ++activations;
        char buffer[16];
        // Empties the pipe, because bytes left in it would keep it readable and activate the
        // notifier again.
        while (::read(pipe.fds[0], buffer, sizeof buffer) > 0) {
        }
    });
    runReady();
    EXPECT_EQ(activations, 0) << "an empty pipe is not readable";

    pipe.put();
    ASSERT_TRUE(runUntil([&] { return activations == 1; }));
    // runUntil stops at the first activation, so these further passes are what would reveal a
    // surplus one.
    runReady();
    EXPECT_EQ(activations, 1) << "what was read leaves nothing to activate it again";

    pipe.closeEnd(1);
    ASSERT_TRUE(runUntil([&] { return activations == 2; })) << "a hang-up activates it";
    // A hang-up cannot be read away: the pipe stays ready for good, and only disabling the
    // notifier brings silence.
    notifier.setEnabled(false);
    runReady();
    EXPECT_EQ(activations, 2) << "disabled, the hung-up pipe activates nothing";
}

TEST(EpollEventDispatcherTest, ReadAndWriteNotifiersOfOneDescriptorAreEachTheirOwn) {
    // A socket is needed here because one descriptor must be both readable and writable, while
    // each end of a pipe goes one way only.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    QSocketNotifier reader(pair[0], QSocketNotifier::Read);
    QSocketNotifier writer(pair[0], QSocketNotifier::Write);
    int reads = 0;
    int writes = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        ++reads;
        char c;
        while (::read(pair[0], &c, 1) > 0) {
        }
    });
    QObject::connect(&writer, &QSocketNotifier::activated, [&] { ++writes; });

    // More than one write is allowed: the socket keeps its room, so the writer may be activated in
    // every pass until it is disabled.
    ASSERT_TRUE(runUntil([&] { return writes > 0; })) << "an empty socket has room";
    EXPECT_EQ(reads, 0);
    writer.setEnabled(false);
    // Kept to compare against later, since the number of activations so far is not fixed.
    const int writesBefore = writes;
    ASSERT_EQ(::write(pair[1], "a", 1), 1);
    ASSERT_TRUE(runUntil([&] { return reads == 1; })) << "the reader outlives its twin's disabling";
    runReady();
    EXPECT_EQ(writes, writesBefore);

    // Enabling again must restore the write watch on a descriptor that has been watched for
    // reading all along.
    writer.setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return writes > writesBefore; }));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(EpollEventDispatcherTest, ANotifierDeletedOrDisabledByAnotherInThePassIsNotActivated) {
    // Both ways of silencing are tried, because a deleted notifier leaves a dangling pointer if
    // the pass still holds it, while a disabled one is merely no longer wanted.
    for (const bool deleteIt : {true, false}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "disabled");
        Pipe first;
        Pipe second;
        first.put();
        second.put();
        auto one = std::make_unique<QSocketNotifier>(first.fds[0], QSocketNotifier::Read);
        auto two = std::make_unique<QSocketNotifier>(second.fds[0], QSocketNotifier::Read);
        int ones = 0;
        int twos = 0;
        // Whichever comes first in the pass silences the other, which is ready too.
        const auto silence = [&](int& calls, std::unique_ptr<QSocketNotifier>& self,
                                 std::unique_ptr<QSocketNotifier>& other) {
            // Neither handler reads its pipe, so both stay ready. The handler therefore disables
            // its own notifier as well, or it would be activated again and spoil the count.
            ++calls;
            if (deleteIt)
                other.reset();
            else if (other)
                other->setEnabled(false);
            if (self)
                self->setEnabled(false);
        };
        QObject::connect(one.get(), &QSocketNotifier::activated, [&] { silence(ones, one, two); });
        QObject::connect(two.get(), &QSocketNotifier::activated, [&] { silence(twos, two, one); });
        ASSERT_TRUE(runUntil([&] { return ones + twos > 0; }));
        runReady();
        // The order within a pass is left open, so only the sum is checked. A sum of 2 would mean
        // that the silenced notifier was still activated.
        EXPECT_EQ(ones + twos, 1);
    }
}

class HungUpNotifierTest : public testing::TestWithParam<QSocketNotifier::Type> {};

// epoll reports a hang-up whatever was asked: it activates a notifier of any type, as poll
// does, rather than waking every pass for nothing.
TEST_P(HungUpNotifierTest, AHangUpActivatesTheNotifierOfTheDescriptor) {
    Pipe pipe;
    QSocketNotifier notifier(pipe.fds[0], GetParam());
    int activations = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ++activations;
        // The hang-up lasts, so without this the notifier would be activated in every later pass.
        notifier.setEnabled(false);
    });
    // The pipe is empty and its read end is never writable, so for the write and exception types
    // the hang-up is the only thing that can activate the notifier.
    pipe.closeEnd(1);
    ASSERT_TRUE(runUntil([&] { return activations > 0; }));
    runReady();
    EXPECT_EQ(activations, 1);
}

INSTANTIATE_TEST_SUITE_P(Types, HungUpNotifierTest,
                         testing::Values(QSocketNotifier::Read, QSocketNotifier::Write,
                                         QSocketNotifier::Exception),
                         [](const testing::TestParamInfo<QSocketNotifier::Type>& info) {
                             switch (info.param) {
                             case QSocketNotifier::Read:
                                 return "Read";
                             case QSocketNotifier::Write:
                                 return "Write";
                             default:
                                 return "Exception";
                             }
                         });

TEST(EpollEventDispatcherTest, ADescriptorNumberUsedAgainIsWatchedForItsNewNotifier) {
    Pipe old;
    // Remembered here because closeEnd() puts -1 in its place.
    const int number = old.fds[0];
    auto stale = std::make_unique<QSocketNotifier>(number, QSocketNotifier::Read);
    // Closed while its notifier still watches it; a new pipe's read end takes its number.
    old.closeEnd(0);
    // The kernel hands out the lowest free number, which is normally the one just closed. The
    // branch below forces it with dup2 when it is not.
    Pipe fresh;
    if (fresh.fds[0] != number) {
        // A duplicate shares the non-blocking mode of the original, so the reading loop in the
        // handler still comes to an end.
        ASSERT_EQ(::dup2(fresh.fds[0], number), number);
        ::close(fresh.fds[0]);
        // The pipe now owns the old number and closes it at the end.
        fresh.fds[0] = number;
    }
    // At this point two notifiers carry the same number. epoll dropped the old pipe by itself when
    // it was closed, so the number has to be registered anew for this one.
    QSocketNotifier notifier(number, QSocketNotifier::Read);
    int activations = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ++activations;
        char c;
        while (::read(number, &c, 1) > 0) {
        }
    });
    fresh.put();
    ASSERT_TRUE(runUntil([&] { return activations == 1; }));
    // Ending the old notifier unregisters by number, and that number now belongs to the new one.
    // The second byte shows whether its watch is still there.
    stale.reset();
    fresh.put();
    ASSERT_TRUE(runUntil([&] { return activations == 2; }))
        << "the old notifier's end took the new one's watch with it";
}

TEST(EpollEventDispatcherTest, AReadableFunctionIsCalledForInputAndHangUpWhileWatched) {
    korvex::ReadinessLoop* loop = korvex::ReadinessLoop::current();
    ASSERT_NE(loop, nullptr);
    Pipe pipe;
    int calls = 0;
    // Zero means success for watchReadable and for setReadableWatched below.
    ASSERT_EQ(loop->watchReadable(pipe.fds[0],
                                  [&] {
                                      ++calls;
                                      char buffer[16];
                                      while (::read(pipe.fds[0], buffer, sizeof buffer) > 0) {
                                      }
                                  }),
              0);
    runReady();
    EXPECT_EQ(calls, 0);
    pipe.put();
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));

    ASSERT_EQ(loop->setReadableWatched(pipe.fds[0], false), 0);
    // Written while the watch is paused, the byte stays in the pipe. Readiness lasts as long as
    // the data does, so resuming finds it without a new write.
    pipe.put();
    runReady();
    EXPECT_EQ(calls, 1) << "paused, it is not called";
    ASSERT_EQ(loop->setReadableWatched(pipe.fds[0], true), 0);
    ASSERT_TRUE(runUntil([&] { return calls == 2; })) << "what came meanwhile is told on resuming";

    pipe.closeEnd(1);
    ASSERT_TRUE(runUntil([&] { return calls == 3; })) << "a hang-up is told";
    // The function refers to locals of this test, so the watch has to end before they do.
    loop->unwatchReadable(pipe.fds[0]);
    runReady();
    EXPECT_EQ(calls, 3);
}

TEST(EpollEventDispatcherTest, AReadableFunctionPausedOrEndedByAnotherInThePassIsNotCalled) {
    korvex::ReadinessLoop* loop = korvex::ReadinessLoop::current();
    for (const bool end : {true, false}) {
        SCOPED_TRACE(end ? "ended" : "paused");
        Pipe first;
        Pipe second;
        first.put();
        second.put();
        int calls = 0;
        // Whichever is called first silences both.
        const auto silence = [&] {
            // Nothing is read, so both pipes stay ready and a function that was not silenced would
            // be called again.
            ++calls;
            for (const int fd : {first.fds[0], second.fds[0]}) {
                // One of the two descriptors belongs to the function that is running. The loop
                // goes on using its captures afterwards, so the function has to stay alive until
                // it returns, even when its own watch has ended.
                if (end)
                    loop->unwatchReadable(fd);
                else
                    loop->setReadableWatched(fd, false);
            }
        };
        ASSERT_EQ(loop->watchReadable(first.fds[0], silence), 0);
        ASSERT_EQ(loop->watchReadable(second.fds[0], silence), 0);
        ASSERT_TRUE(runUntil([&] { return calls > 0; }));
        runReady();
        EXPECT_EQ(calls, 1);
        // Needed after the paused case, where both watches still exist. After the ended case these
        // calls repeat an unwatch, which must do no harm.
        loop->unwatchReadable(first.fds[0]);
        loop->unwatchReadable(second.fds[0]);
    }
}

TEST(EpollEventDispatcherTest, AReadableFunctionAndAWriteNotifierShareTheirDescriptor) {
    korvex::ReadinessLoop* loop = korvex::ReadinessLoop::current();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    int reads = 0;
    int writes = 0;
    ASSERT_EQ(loop->watchReadable(pair[0],
                                  [&] {
                                      ++reads;
                                      char c;
                                      while (::read(pair[0], &c, 1) > 0) {
                                      }
                                  }),
              0);
    {
        // The inner scope destroys the notifier in the middle of the test. This must take away the
        // interest in writing and leave the interest in reading.
        QSocketNotifier writer(pair[0], QSocketNotifier::Write);
        QObject::connect(&writer, &QSocketNotifier::activated, [&] {
            ++writes;
            // An empty socket always has room, so once is enough and the notifier is turned off.
            writer.setEnabled(false);
        });
        ASSERT_TRUE(runUntil([&] { return writes == 1; }));
        EXPECT_EQ(reads, 0);
    }
    // The notifier gone, the descriptor is still watched for reading.
    ASSERT_EQ(::write(pair[1], "a", 1), 1);
    ASSERT_TRUE(runUntil([&] { return reads == 1; }));
    EXPECT_EQ(writes, 1);
    // Unwatched before the close, while the number still means this socket.
    loop->unwatchReadable(pair[0]);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(EpollEventDispatcherTest, ADeadlineIsCalledOnceAtOrAfterItsLatestTime) {
    korvex::ReadinessLoop* loop = korvex::ReadinessLoop::current();
    using SteadyClock = std::chrono::steady_clock;
    std::vector<SteadyClock::time_point> calls;
    // Adding gives only an id. No time is set yet, so nothing is due until setDeadline.
    const int id = loop->addDeadline([&] { calls.push_back(SteadyClock::now()); });
    const auto now = SteadyClock::now();
    // Set again before it comes: only the later time counts, as a report's gap moves on.
    loop->setDeadline(id, now + std::chrono::milliseconds(5));
    // Replaces the 5 ms deadline. If the first one still counted, the call would come before now +
    // 20 ms and the check below would fail.
    loop->setDeadline(id, now + std::chrono::milliseconds(20));
    ASSERT_TRUE(runUntil([&] { return !calls.empty(); }));
    EXPECT_GE(calls.front(), now + std::chrono::milliseconds(20));
    runReady();
    EXPECT_EQ(calls.size(), 1u) << "once set, called once";

    // Due at once, but cleared before any pass runs. The short sleep makes sure that the time has
    // gone by when the passes look.
    loop->setDeadline(id, SteadyClock::now());
    loop->clearDeadline(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    runReady();
    EXPECT_EQ(calls.size(), 1u) << "cleared, it is not called";
    // The function writes into a vector of this test, so it must not outlive it.
    loop->removeDeadline(id);
}

TEST(EpollEventDispatcherTest, ADeadlineSetAgainInsideItsCallIsNotCalledInsideIt) {
    korvex::ReadinessLoop* loop = korvex::ReadinessLoop::current();
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    int nestedPasses = 0;
    // Declared ahead of the function that captures it, because the function sets its own deadline
    // again and needs the id by then.
    int id = 0;
    id = loop->addDeadline([&] {
        ++calls;
        // The deepest value stays 1 when calls follow one another and becomes 2 if one starts
        // inside another.
        deepest = std::max(deepest, ++depth);
        // Only the first call sets the deadline again, so there are two calls in all, the second
        // after the first has returned.
        if (calls == 1) {
            // Due at once again, while a nested loop runs inside the call.
            loop->setDeadline(id, std::chrono::steady_clock::now());
            QEventLoop nested;
            const QMetaObject::Connection counting =
                QObject::connect(QAbstractEventDispatcher::instance(),
                                 &QAbstractEventDispatcher::awake, [&] { ++nestedPasses; });
            QTimer::singleShot(20, &nested, &QEventLoop::quit);
            nested.exec();
            QObject::disconnect(counting);
        }
        --depth;
    });
    loop->setDeadline(id, std::chrono::steady_clock::now());
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
    EXPECT_EQ(deepest, 1);
    // The nested loop runs for about 20 ms and should mostly wait. One that took the overdue
    // deadline as a reason not to wait would come round far more than 20 times.
    EXPECT_LE(nestedPasses, 20) << "the loop spun on a deadline it could not call";
    loop->removeDeadline(id);
}

TEST(EpollEventDispatcherTest, ADescriptorEpollRefusesIsAlwaysReadyAsPollHasIt) {
    // epoll does not take a file that cannot be polled, such as /dev/null, whereas poll reports it
    // as ready at all times. The dispatcher has to make up for the difference itself.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    QSocketNotifier writer(devNull, QSocketNotifier::Write);
    int writes = 0;
    QObject::connect(&writer, &QSocketNotifier::activated, [&] {
        // Three activations without any change to the file show that the readiness repeats.
        if (++writes == 3)
            writer.setEnabled(false);
    });
    ASSERT_TRUE(runUntil([&] { return writes == 3; }));
    runReady();
    EXPECT_EQ(writes, 3);
    // Disabled, it no longer keeps the loop from waiting: the passes wait for the timer.
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    int passes = 0;
    // The limit of 1000 ends the test even if the passes do not wait.
    while (!fired && passes < 1000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++passes;
    }
    EXPECT_TRUE(fired);
    // A loop that waits needs only a few passes to reach the 20 ms timer, while one that still
    // took the file as ready would use up hundreds.
    EXPECT_LE(passes, 5);
    ::close(devNull);
}

TEST(EpollEventDispatcherTest, TimersFireAtOrAfterTheirDeadline) {
    struct Case {
        int intervalMs;
        Qt::TimerType type;
    };
    // Qt allows coarse timers some inaccuracy in either direction. These cases are stricter and
    // accept lateness but no early firing. An interval of 0 covers a timer that is due at once.
    for (const Case c : {Case{0, Qt::PreciseTimer}, Case{15, Qt::PreciseTimer},
                         Case{15, Qt::CoarseTimer}, Case{30, Qt::VeryCoarseTimer}}) {
        SCOPED_TRACE(c.intervalMs);
        QElapsedTimer clock;
        // Started before the timer, so the measured time cannot come out shorter than the timer's
        // own.
        clock.start();
        // Minus one stands for not fired, because 0 is a valid result for the interval of 0.
        qint64 firedAfter = -1;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(c.type);
        QObject::connect(&timer, &QTimer::timeout, [&] { firedAfter = clock.elapsed(); });
        timer.start(c.intervalMs);
        ASSERT_TRUE(runUntil([&] { return firedAfter >= 0; }));
        EXPECT_GE(firedAfter, c.intervalMs);
        EXPECT_FALSE(timer.isActive());
    }
}

TEST(EpollEventDispatcherTest, ARepeatingTimerFiresUntilStoppedAndTellsItsRemainingTime) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Stopping from inside the handler must also cancel the next firing, which the passes
        // further down check.
        if (++fired == 3)
            timer.stop();
    });
    timer.start(5);
    ASSERT_TRUE(runUntil([&] { return fired == 3; }));
    // Qt reports -1 for a timer that is not active.
    EXPECT_EQ(timer.remainingTime(), -1);
    runReady();
    EXPECT_EQ(fired, 3);

    QTimer later;
    later.start(60000);
    // The wide lower bound allows for a slow machine. The upper one catches a remaining time that
    // is rounded above the interval.
    EXPECT_GT(later.remainingTime(), 50000);
    EXPECT_LE(later.remainingTime(), 60000);
}

TEST(EpollEventDispatcherTest, ATimerStoppedOrRestartedByAnotherInThePassDoesNotFireThen) {
    QTimer first;
    QTimer second;
    QTimer restarted;
    for (QTimer* timer : {&first, &second, &restarted}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    std::vector<QTimer*> fired;
    // Both are due in the same pass whichever fires first; it stops the other and puts the
    // third off.
    QObject::connect(&first, &QTimer::timeout, [&] {
        fired.push_back(&first);
        second.stop();
        restarted.start(60000);
    });
    QObject::connect(&second, &QTimer::timeout, [&] {
        fired.push_back(&second);
        first.stop();
        restarted.start(60000);
    });
    QObject::connect(&restarted, &QTimer::timeout, [&] { fired.push_back(&restarted); });
    first.start(10);
    second.start(10);
    restarted.start(10);
    // Sleeping without running the loop lets all three timers fall due, so a single pass finds
    // them together. Otherwise each might be handled in a pass of its own, and nothing would be
    // cancelled within one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runReady();
    ASSERT_EQ(fired.size(), 1u);
    // The third timer was started last and so comes after the other two. By its turn it has been
    // put off by 60 s and must be passed over, yet still be active.
    EXPECT_NE(fired.front(), &restarted);
    EXPECT_TRUE(restarted.isActive());
}

TEST(EpollEventDispatcherTest, ATimerIsNotFiredInsideItsOwnHandler) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    int depth = 0;
    int deepest = 0;
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        // Works as in the deadline test: a depth of 2 would mean that the handler was entered
        // while it was already running.
        deepest = std::max(deepest, ++depth);
        // A handler that runs a nested loop while its repeating timer is due again.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // The 3 ms sleep is longer than the 1 ms interval, so the timer is due again when these
        // passes run. Only the first call nests, which keeps the test short.
        if (fired == 1)
            runReady();
        --depth;
        if (fired >= 2)
            timer.stop();
    });
    timer.start(1);
    ASSERT_TRUE(runUntil([&] { return fired >= 2; }));
    EXPECT_EQ(deepest, 1);
}

TEST(EpollEventDispatcherTest, ANestedLoopInATimersHandlerWaitsWhileThatTimerIsDue) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // Minus one means not measured yet, and it is also what the outer wait looks at.
    int nestedPasses = -1;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (nestedPasses >= 0)
            return;
        // The repeating timer is due again long before the nested loop ends.
        QEventLoop nested;
        int passes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                             [&] { ++passes; });
        // In 50 ms the 1 ms timer falls due about 50 times over. The limit of 20 therefore also
        // catches a loop that wakes once for each missed tick.
        QTimer::singleShot(50, &nested, &QEventLoop::quit);
        nested.exec();
        QObject::disconnect(counting);
        nestedPasses = passes;
        // The timer repeats, so it is stopped once the count is taken.
        timer.stop();
    });
    timer.start(1);
    ASSERT_TRUE(runUntil([&] { return nestedPasses >= 0; }));
    EXPECT_LE(nestedPasses, 20) << "the loop spun on a timer it could not fire";
}

TEST(EpollEventDispatcherTest, AnEventPostedWhilePostedEventsAreSentIsNotWaitedFor) {
    QEventLoop loop;
    bool guardFired = false;
    // Ends the test after 10 s if the posted event does not wake the loop.
    QTimer::singleShot(10000, &loop, [&] {
        guardFired = true;
        loop.quit();
    });
    bool delivered = false;
    // The second event is posted while the pass sends the first, too late for that pass,
    // which must then not wait.
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    delivered = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    EXPECT_TRUE(delivered);
    // Checked besides the delivery, because an event held up by a waiting pass could still be
    // delivered once the guard had woken the loop.
    EXPECT_FALSE(guardFired) << "a pass waited with a posted event waiting";
}

/// Runs a loop that another thread, started once the loop runs (so that a quit cannot come
/// before it) and most likely waiting by the thread's pause, ends: by a queued call, or by
/// QEventLoop::quit (the dispatcher's interrupt). Gives whether the thread ended it, rather
/// than the guard after `guardMs`; `delivered` tells whether the queued call ran.
bool anotherThreadEndsALoop(bool quit, int guardMs, bool* delivered = nullptr) {
    QEventLoop loop;
    bool guardFired = false;
    QTimer::singleShot(guardMs, &loop, [&] {
        guardFired = true;
        loop.quit();
    });
    // Declared outside the handler that starts it, so that it can be joined after the loop has
    // ended.
    std::thread other;
    // A timer of 0 ms fires only once the loop runs, and well before the guard, so the thread has
    // been started by the time of the join.
    QTimer::singleShot(0, &loop, [&] {
        other = std::thread([&] {
            // Gives the loop time to go into its wait, which is the state that the other thread
            // has to break.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (quit) {
                loop.quit();
                return;
            }
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    if (delivered)
                        *delivered = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
    });
    loop.exec();
    // The thread uses the loop and other locals by reference, so it has to finish before they are
    // destroyed, even when the guard has ended the loop first.
    other.join();
    return !guardFired;
}

TEST(EpollEventDispatcherTest, AnotherThreadWakesAWaitingLoop) {
    bool delivered = false;
    // The two calls cover separate ways of waking: an event posted to an object of the waiting
    // thread, and a quit that interrupts the dispatcher directly.
    EXPECT_TRUE(anotherThreadEndsALoop(false, 10000, &delivered)) << "a posted event";
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(anotherThreadEndsALoop(true, 10000)) << "the loop's quit";
}

TEST(EpollEventDispatcherTest, WakeUpsFromAnotherThreadKeepWorkingAfterAStormOfThem) {
    // Fetched here and not in the thread, because instance() gives the dispatcher of the thread
    // that calls it.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A wake-up written while the loop empties the descriptor must not be lost, nor
        // silence the ones after it.
        std::atomic<bool> stormOver{false};
        std::thread storm([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (std::chrono::steady_clock::now() < end)
                dispatcher->wakeUp();
            // Set before the last wake-up, so the pass that it wakes finds the flag true. The
            // other way round, the loop could look too early and then wait for the guard.
            stormOver = true;
            dispatcher->wakeUp();
        });
        // Uses EXPECT and not ASSERT, since leaving the test before the join would destroy a
        // running thread and end the whole program.
        EXPECT_TRUE(runUntil([&] { return stormOver.load(); }));
        storm.join();
        // Uses up wake-ups left over from the storm, so the check below starts from a quiet loop
        // and depends on a new one.
        runReady();
        ASSERT_TRUE(anotherThreadEndsALoop(false, 5000))
            << "a post from another thread did not wake the loop";
    }
}

} // namespace
