#pragma once

#include "bus/one_shot_timer.h"

/// For rigs that make every CTS change themselves: the link's wait for one never ends in a
/// line.
class NoCtsWait : public korvex::OneShotTimer {
public:
    void start(std::chrono::milliseconds, Handler) override {}
    void stop() noexcept override {}
};
