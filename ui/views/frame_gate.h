#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <functional>

namespace korvex {

/// Runs an action at most once per kFrame however often it is asked for, so that a view fed
/// by reports shows a burst of them with one repaint, and reports tens of milliseconds apart
/// with at most 30 repaints a second. The first request after a quiet kFrame runs the action
/// on the next turn of the event loop; requests while a run waits join it; a request within
/// kFrame of the last run waits until that kFrame is over. GUI thread only.
class FrameGate : public QObject {
    Q_OBJECT

public:
    /// Two frames of a 60 Hz display: at most 30 runs a second.
    static constexpr std::chrono::milliseconds kFrame{33};

    /// `action` must not throw.
    explicit FrameGate(std::function<void()> action, QObject* parent = nullptr);

    /// Plans a run of the action, unless one is planned already.
    void request();
    /// Whether a run is planned and has not happened yet.
    bool isPending() const { return m_timer.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void()> m_action;
    QBasicTimer m_timer;
    QElapsedTimer m_sinceRun;
};

} // namespace korvex
