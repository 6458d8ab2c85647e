#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <functional>

namespace korvex {

/// Runs an action at most once per display frame however often it is asked for, so that a
/// view fed by reports shows a burst of them with one repaint. The first request after a
/// quiet frame runs the action on the next turn of the event loop; requests while a run waits
/// join it; a request within a frame of the last run waits until that frame is over. GUI
/// thread only.
class FrameGate : public QObject {
    Q_OBJECT

public:
    /// One frame of a 60 Hz display.
    static constexpr std::chrono::milliseconds kFrame{16};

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
