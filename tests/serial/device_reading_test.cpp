// A device read by its own thread and one read on the event loop's thread frame the same
// reports from a pseudo-terminal fed at the line's pace, one character every 1.04 ms.
#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/port_control.h"
#include "serial/tty/device_backend.h"
#include "tests/support/paced_writer.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace korvex {

const char* readingName(DeviceReading reading) {
    return reading == DeviceReading::OwnThread ? "OwnThread" : "EventLoop";
}

void PrintTo(DeviceReading reading, std::ostream* os) {
    *os << readingName(reading);
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ReadingRow {
    const char* name;
    std::vector<test::PacedWriter::Report> reports;
    /// After this long the test thread stops running its event loop for `holdFor` (none
    /// when zero): the characters that come meanwhile are read late.
    std::chrono::milliseconds holdAt{0};
    std::chrono::milliseconds holdFor{0};
    /// The board hangs up shortly after its last character, within the report's gap. What the
    /// tty holds unread at the hang-up the kernel drops, so the last report may have lost its
    /// last characters (the event loop that reads is the test's own thread).
    bool hangUp = false;
};

const ReadingRow kRows[] = {
    {"ReportsAtTheLinesPace",
     {{60ms, "08 50 00"}, {90ms, "30 80 09"}, {70ms, "08 0A"}, {80ms, "30 03"}}},
    // Text that first waits the long gap (a digit, then a space) goes on as plain text, whose
    // quiet ends it: the next report is not joined to it.
    {"PlainTextEndsAtTheGap", {{60ms, "08 \x80\x81"}, {90ms, "noise"}, {90ms, "30 \x9b"}}},
    // Held up in the middle of a report: its rest is read late, in a read of its own, after
    // its gap has passed; it stays one report.
    {"ReadLateInTwoPartsStaysWhole", {{40ms, "30 80 09"}, {250ms, "08 0A"}}, 44ms, 120ms},
    // A report still arriving when the line hangs up is handed out as it came, then the loss.
    {"HangUpInTheMiddleOfAReport", {{60ms, "08 50 00"}, {90ms, "30 8"}}, 0ms, 0ms, true},
};

void PrintTo(const ReadingRow& row, std::ostream* os) {
    *os << row.name;
}

struct Taken {
    std::string text;
    Clock::time_point arrival;
};

class DeviceReadingTest : public testing::TestWithParam<std::tuple<DeviceReading, ReadingRow>> {
protected:
    static PortControl::BackendFactory readingWith(DeviceReading reading) {
        return [reading](const PortAddress& portAddress) -> std::unique_ptr<PortBackend> {
            auto backend = std::make_unique<DeviceBackend>(std::get<DevicePort>(portAddress).path);
            backend->setReading(reading);
            return backend;
        };
    }

    test::Pty pty;
    PortControl port{PortMap{DevicePort{pty.path()}, DevicePort{pty.path()}},
                     readingWith(std::get<DeviceReading>(GetParam()))};
};

TEST_P(DeviceReadingTest, FramesTheLinesReportsWholeStampedAtTheirFirstCharacter) {
    const ReadingRow& row = std::get<ReadingRow>(GetParam());
    std::vector<Taken> taken;
    std::optional<int> lossNumber;
    port.setOnComm([&] {
        if (port.commEvent() != CommEvent::kReceive)
            return;
        try {
            for (std::string text = port.input(); !text.empty(); text = port.input())
                taken.push_back({text, port.inputArrival().steady});
        } catch (const Failure& failure) {
            lossNumber = failure.number();
        }
    });
    // Wider than the default, so that a feeder held up on a loaded machine splits nothing.
    port.setReportGap(40ms);
    port.setPortOpen(true);

    const auto start = Clock::now();
    test::PacedWriter board(pty, row.reports);
    if (row.holdAt > 0ms) {
        test::spin(static_cast<int>(row.holdAt.count()));
        std::this_thread::sleep_for(row.holdFor);
    }
    if (row.hangUp) {
        ASSERT_TRUE(test::waitUntil([&] { return board.done(); }, 5000));
        test::spin(30);
        pty.closeMaster();
    }
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return board.done() && taken.size() >= row.reports.size() &&
                   (!row.hangUp || lossNumber);
        },
        5000))
        << taken.size() << " reports taken";
    test::spin(60);

    std::vector<std::string> texts;
    for (const Taken& report : taken)
        texts.push_back(report.text);
    std::vector<std::string> expected;
    for (const test::PacedWriter::Report& report : row.reports)
        expected.push_back(report.text);
    if (row.hangUp && texts.size() == expected.size() && !texts.back().empty() &&
        expected.back().starts_with(texts.back()))
        texts.back() = expected.back();
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(lossNumber, row.hangUp ? std::optional<int>(EIO) : std::nullopt);

    // A stamp is the take of the report's first character: after the last character of the
    // report before it was sent, so in the order the reports came.
    const std::vector<Clock::time_point> ends = board.reportEnds();
    ASSERT_EQ(ends.size(), row.reports.size());
    for (std::size_t i = 0; i < taken.size() && i < ends.size(); ++i) {
        EXPECT_GE(taken[i].arrival, start);
        if (i > 0) {
            EXPECT_GT(taken[i].arrival, ends[i - 1]) << "report " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceReadingTest,
                         testing::Combine(testing::Values(DeviceReading::OwnThread,
                                                          DeviceReading::EventLoop),
                                          testing::ValuesIn(kRows)),
                         [](const testing::TestParamInfo<DeviceReadingTest::ParamType>& info) {
                             return std::string(readingName(std::get<DeviceReading>(info.param))) +
                                    "_" + std::get<ReadingRow>(info.param).name;
                         });

} // namespace
} // namespace korvex
