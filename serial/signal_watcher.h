#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace korvex {

/// Hands the signals asked for to the Qt event loop: the handler only writes the signal's
/// number into a pipe, which a socket notifier reads on the loop's thread. One at a time in a
/// program; the signals keep their handler until the watcher goes.
class SignalWatcher {
public:
    using Handler = std::function<void(int signalNumber)>;

    SignalWatcher(std::initializer_list<int> signalNumbers, Handler handler);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    void onReadable();

    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_signals;
};

} // namespace korvex
