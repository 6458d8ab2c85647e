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
    const TimePoint clockTime = std::chrono::system_clock::time_point(500000h);
    const TimePoint came = std::chrono::system_clock::time_point(400000h);
    StampedBackend* backend = nullptr;
    std::vector<Recorded> got;
    PortRecorder recorder(
        1, SimPort{}, std::nullopt, [&] { return clockTime; },
        [&](Recorded recorded) { got.push_back(std::move(recorded)); }, [](const std::string&) {},
        [&](const PortAddress&) {
            auto made = std::make_unique<StampedBackend>();
            backend = made.get();
            return made;
        });
    bool opened = false;
    recorder.open([&](const std::optional<Failure>& failure) {
        EXPECT_FALSE(failure);
        opened = true;
    });
    for (int i = 0; i < 2000 && !opened; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(opened);
    ASSERT_NE(backend, nullptr);
    backend->feedAt("08 50 00", {std::chrono::steady_clock::now() - 50ms, came});
    for (int i = 0; i < 2000 && got.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    backend->raise(CommEvent::kFramingError);
    for (int i = 0; i < 2000 && got.size() < 2; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, Recorded::Kind::Report);
    EXPECT_EQ(got[0].bytes, "08 50 00");
    EXPECT_EQ(got[0].time, came);
    EXPECT_EQ(got[1].kind, Recorded::Kind::LineError);
    EXPECT_EQ(got[1].time, clockTime);
}

} // namespace
} // namespace korvex::record
