#include "tests/support/transcript.h"
#include "tests/support/wait_until.h"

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

/// A backend that, once open, raises its flood from the event loop in batches of
/// kStepsPerTurn steps, one batch per turn, as a line in trouble would through its error
/// counters.
class FloodBackend final : public PortBackend {
public:
    static constexpr std::size_t kStepsPerTurn = 100;

    explicit FloodBackend(const std::vector<FloodStep>& steps)
        : m_steps(steps) {}
    ~FloodBackend() override { close(); }

    void setDtr(bool) override {}
    void write(std::string_view) override {}

private:
    void openPort() override {
        m_context = std::make_unique<QObject>();
        m_next = 0;
        raiseBatch();
    }
    void closePort() noexcept override { m_context.reset(); }

    void raiseBatch() {
        QTimer::singleShot(0, m_context.get(), [this] {
            for (std::size_t i = 0; i < kStepsPerTurn && m_next < m_steps.size(); ++i) {
                const FloodStep& step = m_steps[m_next++];
                if (step.code == CommEvent::kReceive)
                    received(step.data);
                else
                    notify(step.code);
            }
            if (m_next < m_steps.size())
                raiseBatch();
        });
    }

    const std::vector<FloodStep>& m_steps;
    std::size_t m_next = 0;
    std::unique_ptr<QObject> m_context;
};

bool isLineErrorLine(std::string_view line) {
    return std::any_of(kLineErrors.begin(), kLineErrors.end(),
                       [&](const LineErrorRow& row) { return line == row.line; });
}

/// Whether `lines` is `all` with some lines left out, the rest in their order.
bool isInOrderWithin(const std::vector<std::string>& lines, const std::vector<std::string>& all) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        while (at < all.size() && all[at] != line)
            ++at;
        if (at == all.size())
            return false;
        ++at;
    }
    return true;
}

// Errors of one kind that come while one of that kind still waits join it, so a flood
// costs at most one notification per kind at a time: the lines keep the order of the errors
// and every kind that came is logged, but not every single error.
TEST(LineErrorFloodTest, ErrorsAreLoggedInOrderMergedWhileWaitingWithoutStarvingTheEventLoop) {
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
            std::snprintf(data, sizeof data, "77-%04X", i);
            steps.push_back({CommEvent::kReceive, data});
            expectedData += data;
        }
    }

    PortControl comInterface(PortMap{SimPort{}, SimPort{}}, [&](const PortAddress&) {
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
    ASSERT_TRUE(test::waitUntil([&] { return sink.received.size() >= expectedData.size(); }, 30000))
        << sink.received.size() << " characters";
    QTest::qWait(200);

    EXPECT_TRUE(isInOrderWithin(sink.errorLines, expectedLines));
    EXPECT_LT(sink.errorLines.size(), expectedLines.size() / 10) << "errors merged";
    for (const LineErrorRow& row : kLineErrors)
        EXPECT_NE(std::find(sink.errorLines.begin(), sink.errorLines.end(), row.line),
                  sink.errorLines.end())
            << row.line;
    EXPECT_EQ(sink.received, expectedData);
    EXPECT_GE(turnsDuringFlood, 10) << "the flood starved the event loop";
}

} // namespace
} // namespace korvex
