/*
 * Checks how successive readings of the serial lines become event codes, and how a watcher chooses
 * its way of waiting and reading. The counters take a baseline in start(), and events() gives the
 * difference from it and moves it on, so the same reading twice gives nothing. The watcher runs
 * over FakeLines, a scripted driver whose errno answers force each fallback and whose queued
 * changes move the lines at a wake-up. Its next() gives a list of codes, empty when nothing
 * changed, or nullopt once watching has ended.
 */
#include "bus/comm_event.h"
#include "serial/tty/line_error_counter.h"
#include "serial/tty/modem_edge_counter.h"
#include "serial/tty/modem_watcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

namespace korvex {
namespace {

using Codes = std::vector<std::int16_t>;

// The baseline is not zero, so counts taken as they stand would show: CTS goes from 10 to 12 for
// two codes, ring from 4 to 5 for one. Codes are grouped by line in the order CTS, DSR, CD, ring,
// whatever order the fields rose in.
TEST(ModemEdgeCounterTest, EveryCountedEdgeIsOneEventInLineOrder) {
    ModemEdgeCounter counter;
    LineCounters start;
    start.cts = 10;
    start.rng = 4;
    counter.start(start);

    LineCounters now = start;
    now.cts += 2; // two quick toggles between wake-ups
    now.dcd += 1;
    now.dsr += 1;
    now.rng += 1;
    now.frame += 5; // line errors are not modem events
    EXPECT_EQ(counter.events(now),
              (Codes{CommEvent::kCtsChange, CommEvent::kCtsChange, CommEvent::kDsrChange,
                     CommEvent::kCdChange, CommEvent::kRing}));
    EXPECT_EQ(counter.events(now), Codes{}) << "the baseline moved on";
}

// Differences are taken modulo 2^32: from 0xFFFFFFFF to 1 is two edges. The later DSR jump of four
// billion is cut to the limit, which keeps one odd reading from filling memory with codes; CTS
// stays at 1 and adds none.
TEST(ModemEdgeCounterTest, CountsAcrossTheWrapAndBoundsAJump) {
    ModemEdgeCounter counter;
    LineCounters start;
    start.cts = 0xFFFFFFFF;
    counter.start(start);
    LineCounters now;
    now.cts = 1;
    EXPECT_EQ(counter.events(now), (Codes{CommEvent::kCtsChange, CommEvent::kCtsChange}));

    now.dsr = 4000000000u;
    EXPECT_EQ(counter.events(now).size(), ModemEdgeCounter::kMaxEdgesPerLine);
}

TEST(ModemEdgeCounterTest, LevelsGiveOneEventPerChangedLine) {
    ModemEdgeCounter counter;
    counter.start(ModemLevels{false, true, false, false});
    // The values stand for CTS, DSR, CD and ring in turn. CTS and ring rise while DSR falls, and a
    // fall counts like a rise.
    EXPECT_EQ(counter.events(ModemLevels{true, false, false, true}),
              (Codes{CommEvent::kCtsChange, CommEvent::kDsrChange, CommEvent::kRing}));
    EXPECT_EQ(counter.events(ModemLevels{true, false, false, true}), Codes{});
    EXPECT_EQ(counter.events(ModemLevels{true, false, true, true}), Codes{CommEvent::kCdChange});
}

struct ErrorRow {
    const char* name;
    // Added to the baseline of the test, not a reading in itself.
    LineCounters delta;
    Codes expected;
};

void PrintTo(const ErrorRow& row, std::ostream* out) {
    *out << row.name;
}

class LineErrorCounterTest : public testing::TestWithParam<ErrorRow> {};

// The break count starts at its maximum, so a rise of 1 wraps it to 0 and must still be seen as a
// break. The second call with the same reading proves that the baseline moved.
TEST_P(LineErrorCounterTest, RisenCountsBecomeTheirCodes) {
    LineCounters start;
    start.frame = 7;
    start.brk = 0xFFFFFFFF;
    LineErrorCounter counter;
    counter.start(start);
    const LineCounters& d = GetParam().delta;
    LineCounters now = start;
    now.cts += d.cts;
    now.frame += d.frame;
    now.overrun += d.overrun;
    now.parity += d.parity;
    now.brk += d.brk;
    now.bufOverrun += d.bufOverrun;
    EXPECT_EQ(counter.events(now), GetParam().expected);
    EXPECT_EQ(counter.events(now), Codes{});
}

LineCounters delta(std::uint32_t frame, std::uint32_t overrun, std::uint32_t parity,
                   std::uint32_t brk, std::uint32_t bufOverrun, std::uint32_t cts = 0) {
    LineCounters d;
    d.frame = frame;
    d.overrun = overrun;
    d.parity = parity;
    d.brk = brk;
    d.bufOverrun = bufOverrun;
    d.cts = cts;
    return d;
}

// Unlike modem edges, errors give one code per kind however far the count rose: 250 framing errors
// make one event. The order of the codes is fixed, as AllAtOnce shows, and differs from the order
// of delta's arguments.
const ErrorRow kErrorRows[] = {
    {"Nothing", delta(0, 0, 0, 0, 0), {}},
    {"ModemEdgesAreNotErrors", delta(0, 0, 0, 0, 0, 3), {}},
    {"Break", delta(0, 0, 0, 1, 0), {CommEvent::kBreak}},
    {"Framing", delta(1, 0, 0, 0, 0), {CommEvent::kFramingError}},
    {"ManyFramingErrorsOneEvent", delta(250, 0, 0, 0, 0), {CommEvent::kFramingError}},
    {"Overrun", delta(0, 1, 0, 0, 0), {CommEvent::kOverrun}},
    {"KernelBufferOverrun", delta(0, 0, 0, 0, 2), {CommEvent::kReceiveOverflow}},
    {"Parity", delta(0, 0, 1, 0, 0), {CommEvent::kParityError}},
    {"AllAtOnce",
     delta(1, 1, 1, 1, 1),
     {CommEvent::kBreak, CommEvent::kFramingError, CommEvent::kOverrun, CommEvent::kReceiveOverflow,
      CommEvent::kParityError}},
};

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, LineErrorCounterTest, testing::ValuesIn(kErrorRows),
                         [](const testing::TestParamInfo<ErrorRow>& info) {
                             return std::string(info.param.name);
                         });

/// A driver whose answers the test chooses; counts every ioctl asked.
class FakeLines : public ModemLineAccess {
public:
    // The three results are errno values handed back as they are; 0 means success.
    int waitResult = 0;
    int countersResult = 0;
    int levelsResult = 0;
    LineCounters counters;
    ModemLevels levels;
    int waits = 0;
    int counterReads = 0;
    int levelReads = 0;
    int pauses = 0;
    /// Changes applied at each wait or pause, one per wake-up.
    std::deque<std::function<void()>> changes;

    int waitForChange() override {
        ++waits;
        // A refused or interrupted wait leaves the queue alone, so the change is still there for
        // the pause that follows.
        if (waitResult == 0)
            applyChange();
        return waitResult;
    }
    int readCounters(LineCounters& out) override {
        ++counterReads;
        // Filled in even when the result is an error, so only the result tells whether the values
        // count.
        out = counters;
        return countersResult;
    }
    int readLevels(ModemLevels& out) override {
        ++levelReads;
        out = levels;
        return levelsResult;
    }
    void pause() override {
        ++pauses;
        applyChange();
    }

private:
    // Uses up one change per call; with an empty queue the wake-up finds the lines as they were.
    void applyChange() {
        if (changes.empty())
            return;
        changes.front()();
        changes.pop_front();
    }
};

TEST(ModemWatcherTest, InterruptWaitWithCountersGivesEveryEdge) {
    FakeLines lines;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    // Queued after start(), so that the baseline is taken before the edges come.
    lines.changes.push_back([&] { lines.counters.cts += 2; });
    EXPECT_EQ(watcher.next(), (Codes{CommEvent::kCtsChange, CommEvent::kCtsChange}));
    EXPECT_EQ(watcher.waiting(), ModemWatcher::Waiting::Interrupt);
    EXPECT_EQ(lines.pauses, 0);
}

TEST(ModemWatcherTest, ASignalWakesWithoutEvents) {
    FakeLines lines;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    lines.waitResult = EINTR;
    EXPECT_EQ(watcher.next(), Codes{});
    EXPECT_EQ(watcher.waiting(), ModemWatcher::Waiting::Interrupt) << "EINTR is no refusal";
}

TEST(ModemWatcherTest, RefusedWaitFallsBackToPollingOnce) {
    FakeLines lines;
    lines.waitResult = ENOTTY;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    // The first next() is refused its wait and then pauses within the same call, which uses up
    // this empty change. The CTS edges therefore come on the second call, and ten calls make one
    // wait and ten pauses.
    lines.changes.push_back([] {});
    lines.changes.push_back([&] { lines.counters.cts += 2; });
    Codes seen;
    for (int i = 0; i < 10; ++i) {
        const auto events = watcher.next();
        ASSERT_TRUE(events);
        seen.insert(seen.end(), events->begin(), events->end());
    }
    EXPECT_EQ(lines.waits, 1) << "a refused TIOCMIWAIT is never asked again";
    EXPECT_EQ(lines.pauses, 10) << "every poll sleeps first";
    EXPECT_EQ(watcher.waiting(), ModemWatcher::Waiting::Poll);
    EXPECT_EQ(seen, (Codes{CommEvent::kCtsChange, CommEvent::kCtsChange}));
}

TEST(ModemWatcherTest, RefusedCountersFallBackToLevelsOnce) {
    FakeLines lines;
    lines.countersResult = EINVAL;
    lines.levels.dsr = true;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    EXPECT_EQ(watcher.counting(), ModemWatcher::Counting::Levels);
    lines.changes.push_back([&] { lines.levels.cts = true; });
    EXPECT_EQ(watcher.next(), Codes{CommEvent::kCtsChange}) << "DSR was high from the start";
    for (int i = 0; i < 5; ++i)
        watcher.next();
    EXPECT_EQ(lines.counterReads, 1);
    // One read for the baseline in start(), one for the CTS change and five in the loop.
    EXPECT_EQ(lines.levelReads, 7);
}

TEST(ModemWatcherTest, CountersRefusedLaterStartAgainFromTheLevels) {
    FakeLines lines;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    // The counters worked in start() and fail at the first next(), which makes the two counter
    // reads. DSR rises at the same moment and becomes part of the new baseline instead of an
    // event.
    lines.countersResult = EOPNOTSUPP;
    lines.levels.dsr = true;
    EXPECT_EQ(watcher.next(), Codes{}) << "the levels at the fallback are the new starting point";
    EXPECT_EQ(watcher.counting(), ModemWatcher::Counting::Levels);
    lines.changes.push_back([&] { lines.levels.cts = true; });
    EXPECT_EQ(watcher.next(), Codes{CommEvent::kCtsChange});
    EXPECT_EQ(lines.counterReads, 2);
}

// With neither counters nor levels there is nothing to compare, so next() ends at once without
// waiting or sleeping.
TEST(ModemWatcherTest, NoWayToSeeTheLinesEndsAtStart) {
    FakeLines lines;
    lines.waitResult = ENOTTY;
    lines.countersResult = ENOTTY;
    lines.levelsResult = ENOTTY;
    ModemWatcher watcher(lines);
    EXPECT_FALSE(watcher.start());
    EXPECT_EQ(watcher.next(), std::nullopt);
    EXPECT_EQ(lines.waits, 0);
    EXPECT_EQ(lines.pauses, 0);
}

// EIO is a failure, not a refusal like ENOTTY, so there is no fallback to polling. The end is
// remembered: the second next() does not ask the driver again.
TEST(ModemWatcherTest, ADeviceFailureEndsWatchingForGood) {
    FakeLines lines;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    lines.waitResult = EIO;
    EXPECT_EQ(watcher.next(), std::nullopt);
    EXPECT_EQ(watcher.next(), std::nullopt);
    EXPECT_EQ(lines.waits, 1);
}

TEST(ModemWatcherTest, ACounterReadFailureWhilePollingEnds) {
    FakeLines lines;
    lines.waitResult = EINVAL;
    ModemWatcher watcher(lines);
    ASSERT_TRUE(watcher.start());
    // Set after start(), so polling begins with good counters. The read after the first pause then
    // fails, and EIO does not lead to the levels as EINVAL or EOPNOTSUPP would.
    lines.countersResult = EIO;
    EXPECT_EQ(watcher.next(), std::nullopt);
    EXPECT_EQ(watcher.next(), std::nullopt);
    EXPECT_EQ(lines.pauses, 1);
}

} // namespace
} // namespace korvex
