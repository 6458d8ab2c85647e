#pragma once

#include <QElapsedTimer>
#include <QThread>

namespace korvex::test {

/// Polls `condition` every 50 ms until it holds or `timeoutMs` has passed; returns whether
/// it held.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace korvex::test
