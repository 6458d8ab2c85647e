#pragma once

#include <functional>

namespace korvex::test {

/// Runs the Qt event loop until `done` holds or `timeoutMs` have passed; returns `done()`.
/// `done` is checked at every turn of the loop, which never sleeps while events wait, so a
/// flood delivered one event per turn is not stretched. Without an application object (a
/// test that only watches other processes) it checks every 10 ms instead.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000);

/// Runs the event loop for `ms`.
void spin(int ms);

} // namespace korvex::test
