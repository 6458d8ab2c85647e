#include "tests/support/recording_sinks.h"

#include "bus/comm_event.h"
#include "bus/decoder.h"
#include "bus/port_link.h"
#include "bus/response_frames.h"
#include "serial/port_backend.h"
#include "serial/port_control.h"
#include "ui/gui_timer.h"
#include "ui/receive_slices.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace korvex {
namespace {

/// Reports the flood brings in all.
constexpr int kFloodReports = 2000;

std::string numberedReport(int number) {
    char report[16];
    std::snprintf(report, sizeof report, "#%07d", number);
    return report;
}

/// A board in a flood: a complete report (numbered, a head no row knows) always waits until
/// kFloodReports were taken. During the take numbered `ctsAtTake` (1-based) a helper thread
/// posts a CTS change, as the modem watcher does. Each write notes how many reports had been
/// taken by then.
class FloodingBackend final : public PortBackend {
public:
    struct Write {
        int taken;
        std::string bytes;
    };

    explicit FloodingBackend(int ctsAtTake)
        : m_ctsAtTake(ctsAtTake) {}
    ~FloodingBackend() override { close(); }

    void startFlood() { notify(CommEvent::kReceive); }
    int taken() const { return m_taken; }
    const std::vector<Write>& writes() const { return m_writes; }

    void setDtr(bool) override {}
    void write(std::string_view bytes) override {
        m_writes.push_back(Write{m_taken, std::string(bytes)});
    }
    std::size_t waitingCount() override { return m_taken < kFloodReports ? 8 : 0; }
    FramedReport takeReport() override {
        if (m_taken >= kFloodReports)
            return {};
        FramedReport report{numberedReport(m_taken++), arrivalNow()};
        if (m_taken == m_ctsAtTake)
            std::thread([this] { notifyFromThread(CommEvent::kCtsChange); }).join();
        return report;
    }
    std::string waitingText() override {
        return m_taken < kFloodReports ? numberedReport(m_taken) : std::string();
    }

private:
    void openPort() override {}
    void closePort() noexcept override {}

    const int m_ctsAtTake;
    int m_taken = 0;
    std::vector<Write> m_writes;
};

struct CtsArrival {
    const char* name;
    int atTake;
};

void PrintTo(const CtsArrival& arrival, std::ostream* os) {
    *os << arrival.name;
}

class CtsUnderFloodTest : public testing::TestWithParam<CtsArrival> {};

// The receive path as the main window wires it, over a port that never runs dry. A CTS change
// that comes while a slice is taking reports is answered before that slice's next pass, not
// when the slice's time is up; the flood then goes on, every report logged once, in order.
TEST_P(CtsUnderFloodTest, ACtsChangeMidSliceIsAnsweredBeforeTheSlicesNextPass) {
    const int ctsAtTake = GetParam().atTake;
    FloodingBackend* backend = nullptr;
    PortControl control(PortMap{SimPort{}, SimPort{}}, [&](const PortAddress&) {
        auto made = std::make_unique<FloodingBackend>(ctsAtTake);
        backend = made.get();
        return made;
    });
    test::RecordingLog log;
    test::RecordingDebuggingValues values;
    Decoder decoder(control, log, values);
    ReceiveSlices slices(decoder);
    GuiTimer ctsWait;
    PortLink link(control, log, slices, ctsWait);
    control.setOnComm([&] { link.OnComm(); });
    link.startupOpen();
    ASSERT_NE(backend, nullptr);
    link.respondToRequestId();

    backend->startFlood();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend->taken() == kFloodReports && !backend->writes().empty(); }, 10000));

    ASSERT_EQ(backend->writes().size(), 1u);
    EXPECT_EQ(backend->writes()[0].bytes, kPeripheralIdFrame);
    EXPECT_EQ(backend->writes()[0].taken, ctsAtTake) << "passes ran with the CTS change waiting";
    std::vector<std::string> reports;
    for (const std::string& line : log.lines)
        if (line.starts_with('#'))
            reports.push_back(line);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kFloodReports));
    for (int i = 0; i < kFloodReports; ++i)
        ASSERT_EQ(reports[static_cast<std::size_t>(i)], numberedReport(i)) << i;
}

// The flood takes far longer than one slice (each pass has its fixed pause), so the last row
// comes in a later slice than the first.
INSTANTIATE_TEST_SUITE_P(Arrivals, CtsUnderFloodTest,
                         testing::Values(CtsArrival{"DuringTheFirstPass", 1},
                                         CtsArrival{"EarlyInTheFirstSlice", 5},
                                         CtsArrival{"InALaterSlice", 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvex
