#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace korvex {

class ReadinessLoop;

/// A single-shot precise timer of the event loop's thread, started again at each read: the
/// loop's own deadline when the loop is a ReadinessLoop (no Qt timer registered and killed at
/// each start), else a QTimer. `due` is called from the loop. Event-loop thread only.
class GapTimer {
public:
    explicit GapTimer(std::function<void()> due);
    ~GapTimer();
    GapTimer(const GapTimer&) = delete;
    GapTimer& operator=(const GapTimer&) = delete;

    /// Calls `due` once at `at` (at once when it has passed), in place of a call still to
    /// come.
    void start(std::chrono::steady_clock::time_point at);
    void stop();

private:
    ReadinessLoop* m_loop = nullptr;
    int m_deadline = 0;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace korvex
