/*
 * Checks which time a recorded item carries: a report keeps the arrival its backend gave, a line
 * error takes the recorder's clock. A fake backend, handed over by the recorder's factory
 * callback, injects both, and the test pumps the Qt event loop until each callback has run.
 */
#include "tools/korvex-record/port_recorder.h"

#include "bus/comm_event.h"
#include "bus/failure.h"
#include "serial/port_backend.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace korvex::record {
namespace {

using namespace std::chrono_literals;

/// A port whose characters come with the arrival the test gives them.
class StampedBackend final : public PortBackend {
public:
    // Closing here, not in the base destructor, means a virtual call to closePort still reaches
    // this class.
    ~StampedBackend() override { close(); }
    void setDtr(bool) override {}
    void write(std::string_view) override {}
    void feedAt(std::string_view bytes, const Arrival& at) { received(bytes, at); }
    void raise(std::int16_t code) { notify(code); }

private:
    void openPort() override {}
    void closePort() noexcept override {}
};

TEST(PortRecorderTest, AReportGoesOnWithItsArrivalALineErrorWithTheClock) {
    // The two times lie 100,000 hours apart, so a mix-up of clock and arrival cannot pass
    // unnoticed.
    const TimePoint clockTime = std::chrono::system_clock::time_point(500000h);
    const TimePoint came = std::chrono::system_clock::time_point(400000h);
    StampedBackend* backend = nullptr;
    std::vector<BusEvent> reports;
    std::vector<LineError> lineErrors;
    // Declared after everything its callbacks capture by reference, so it is destroyed first.
    PortRecorder recorder(
        1, SimPort{}, std::nullopt, [&] { return clockTime; },
        [&](BusEvent& event) { reports.push_back(event); },
        [&](const LineError& lineError) { lineErrors.push_back(lineError); },
        [](const std::string&) {},
        [&](const PortAddress&) {
            auto made = std::make_unique<StampedBackend>();
            // The recorder takes ownership; this raw pointer is valid only as long as it keeps the
            // backend.
            backend = made.get();
            return made;
        });
    bool opened = false;
    recorder.open([&](const std::optional<Failure>& failure) {
        EXPECT_FALSE(failure);
        opened = true;
    });
    // Bounded at 2,000 rounds of at least 1 ms, so a lost callback fails the test instead of
    // hanging it.
    for (int i = 0; i < 2000 && !opened; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(opened);
    ASSERT_NE(backend, nullptr);
    backend->feedAt("08 50 00", {std::chrono::steady_clock::now() - 50ms, came});
    for (int i = 0; i < 2000 && reports.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    // Raised only after the wait for the report, so the error cannot fall into the middle of it.
    backend->raise(CommEvent::kFramingError);
    for (int i = 0; i < 2000 && lineErrors.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    // Stops the test before the indexing below if a wait ran out, and also catches duplicates.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].port, 1);
    EXPECT_EQ(reports[0].bytes, "08 50 00");
    EXPECT_EQ(reports[0].arrival.wall, came);
    EXPECT_EQ(reports[0].fixedMessage(), "Received a Nickel, Warning Nickel Tube Low");
    ASSERT_EQ(lineErrors.size(), 1u);
    EXPECT_EQ(lineErrors[0].port, 1);
    EXPECT_EQ(lineErrors[0].text, "Framing Error");
    EXPECT_EQ(lineErrors[0].time, clockTime);
}

} // namespace
} // namespace korvex::record
