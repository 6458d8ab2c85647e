/*
 * Cross-casts the thread's Qt dispatcher to ReadinessLoop; a missing dispatcher gives null too.
 */
#include "serial/readiness_loop.h"

#include <QAbstractEventDispatcher>

namespace korvex {

ReadinessLoop* ReadinessLoop::current() {
    return dynamic_cast<ReadinessLoop*>(QAbstractEventDispatcher::instance());
}

} // namespace korvex
