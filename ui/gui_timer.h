#pragma once

#include "bus/one_shot_timer.h"

#include <QTimer>

namespace korvex {

/// A OneShotTimer on the Qt event loop of the thread that creates it (the GUI thread).
class GuiTimer : public OneShotTimer {
public:
    GuiTimer();

    void start(std::chrono::milliseconds delay, Handler expired) override;
    void stop() noexcept override;

private:
    QTimer m_timer;
    Handler m_expired;
};

} // namespace korvex
