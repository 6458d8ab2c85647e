#include "bus/pause.h"

namespace korvex {

void busyPause() noexcept {
    // volatile keeps every step: without it the optimiser would drop the empty loop.
    volatile std::int32_t counter = 1;
    while (counter < kPauseSteps)
        counter = counter + 1;
}

} // namespace korvex
