#pragma once

#include "bus/one_shot_timer.h"

#include <chrono>
#include <utility>

namespace korvex::test {

/// A OneShotTimer that never runs by itself: the test lets the delay pass with expire().
class ManualTimer : public OneShotTimer {
public:
    void start(std::chrono::milliseconds delay, Handler expired) override {
        m_delay = delay;
        m_handler = std::move(expired);
        ++m_starts;
    }
    void stop() noexcept override { m_handler = {}; }

    /// Runs the pending handler, as the event loop does when the delay has passed.
    void expire() {
        Handler handler = std::exchange(m_handler, {});
        if (handler)
            handler();
    }

    bool pending() const { return static_cast<bool>(m_handler); }
    std::chrono::milliseconds delay() const { return m_delay; }
    int starts() const { return m_starts; }

private:
    Handler m_handler;
    std::chrono::milliseconds m_delay{0};
    int m_starts = 0;
};

} // namespace korvex::test
