#include "transcript.h"
#include "wait_until.h"

#include "bus/comm_event.h"
#include "bus/decoder.h"
#include "bus/port_link.h"
#include "serial/port_backend.h"
#include "serial/port_control.h"
#include "ui/gui_timer.h"

#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvex {
namespace {

struct LineErrorRow {
    std::int16_t code;
    const char* line;
};

constexpr std::array<LineErrorRow, 6> kLineErrors{{
    {CommEvent::kFramingError, "Framing Error"},
    {CommEvent::kOverrun, "Comm overrun, Data Lost"},
    {CommEvent::kParityError, "Parity Error"},
    {CommEvent::kReceiveOverflow, "Receive Buffer overflow"},
    {CommEvent::kCtsTimeout, "CTS Timeout"},
    {CommEvent::kDsrTimeout, "DSR Timeout"},
}};

/// One event of the flood; a receive event brings `data` with it.
struct FloodStep {
    std::int16_t code;
    std::string data;
};

/// A backend that, once open, raises every step of its flood in one go from the event loop,
/// as a line in trouble would through its error counters.
class FloodBackend final : public PortBackend {
public:
    explicit FloodBackend(const std::vector<FloodStep>& steps)
        : m_steps(steps) {}

    void open() override {
        QTimer::singleShot(0, &m_context, [this] {
            for (const FloodStep& step : m_steps) {
                m_held += step.data;
                emitEvent(step.code);
            }
        });
    }
    void close() noexcept override {}
    void setDtr(bool) override {}
    void write(std::string_view) override {}
    void readInto(std::string& out, std::size_t max) override {
        const std::size_t taken = std::min(max, m_held.size());
        out.append(m_held, 0, taken);
        m_held.erase(0, taken);
    }

private:
    const std::vector<FloodStep>& m_steps;
    std::string m_held;
    QObject m_context;
};

bool isLineErrorLine(std::string_view line) {
    return std::any_of(kLineErrors.begin(), kLineErrors.end(),
                       [&](const LineErrorRow& row) { return line == row.line; });
}

TEST(LineErrorFloodTest, EveryErrorIsLoggedOnceInOrderWithoutStarvingTheEventLoop) {
    constexpr int kErrors = 20000;
    std::vector<FloodStep> steps;
    std::vector<std::string> expectedLines;
    std::string expectedData;
    for (int i = 0; i < kErrors; ++i) {
        const LineErrorRow& row =
            kLineErrors[static_cast<std::size_t>(i * 7 % 13) % kLineErrors.size()];
        steps.push_back({row.code, {}});
        expectedLines.emplace_back(row.line);
        if (i % 50 == 0) {
            char data[16];
            std::snprintf(data, sizeof data, "77 %04X", i);
            steps.push_back({CommEvent::kReceive, data});
            expectedData += data;
        }
    }

    PortControl comInterface(PortMap{SimPort{}, SimPort{}}, [&](const PortSpec&) {
        return std::make_unique<FloodBackend>(steps);
    });
    // The line-error lines in order, and every received character wherever the receive buffer
    // cut the reports.
    test::Transcript sink(isLineErrorLine);
    Decoder decoder(comInterface, sink, sink);
    GuiTimer ctsWait;
    PortLink link(comInterface, sink, decoder, ctsWait);
    comInterface.setOnComm([&] { link.OnComm(); });

    // Stands for the rest of the GUI: a timer that must keep its turns during the flood.
    int turnsDuringFlood = 0;
    QTimer gui;
    QObject::connect(&gui, &QTimer::timeout, [&] {
        if (!sink.errorLines.empty() && sink.errorLines.size() < expectedLines.size())
            ++turnsDuringFlood;
    });
    gui.start(0);

    link.startupOpen();
    ASSERT_TRUE(
        test::waitUntil([&] { return sink.errorLines.size() >= expectedLines.size(); }, 30000))
        << sink.errorLines.size() << " lines";
    QTest::qWait(50);

    EXPECT_EQ(sink.errorLines, expectedLines);
    EXPECT_EQ(sink.received, expectedData);
    EXPECT_GE(turnsDuringFlood, 10) << "the flood starved the event loop";
}

} // namespace
} // namespace korvex
