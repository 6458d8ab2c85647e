/*
 * Moves signals out of handler context through a pipe: onSignal() writes the number, and the
 * notifier makes the event loop call onReadable(), which runs the Handler as ordinary code. The
 * pipe is global because a signal handler is given no pointer to an object.
 */
#include "serial/signal_watcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace korvex {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough to wake the loop.
    (void)::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> signalNumbers, Handler handler)
    : m_handler(std::move(handler))
    , m_signals(signalNumbers) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the signal pipe");
    // The pipe and its notifier exist before any handler is installed, so the first signal already
    // has somewhere to go.
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : m_signals)
        ::sigaction(number, &action, nullptr);
}

SignalWatcher::~SignalWatcher() {
    // The handlers go before the pipe; otherwise a late signal would write to a closed descriptor.
    for (const int number : m_signals)
        ::signal(number, SIG_DFL);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalWatcher::onReadable() {
    unsigned char numbers[64];
    // A failed read returns -1, and the loop below then does nothing.
    const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < n; ++i)
        m_handler(numbers[i]);
}

} // namespace korvex
