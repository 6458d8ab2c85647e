#include "serial/tty/tty_ready_set.h"

#include <QSocketNotifier>

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace korvex {

namespace {

/// The most ttys one look at the set reports; the others are reported by the next look.
constexpr int kEventsPerLook = 16;

} // namespace

std::shared_ptr<TtyReadySet> TtyReadySet::shared() {
    thread_local std::weak_ptr<TtyReadySet> current;
    if (std::shared_ptr<TtyReadySet> set = current.lock())
        return set;
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0)
        return nullptr;
    std::shared_ptr<TtyReadySet> set(new TtyReadySet(epollFd));
    current = set;
    return set;
}

TtyReadySet::TtyReadySet(int epollFd)
    : m_epollFd(epollFd)
    , m_notifier(std::make_unique<QSocketNotifier>(epollFd, QSocketNotifier::Read)) {
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { onReady(); });
}

TtyReadySet::~TtyReadySet() {
    m_notifier.reset();
    ::close(m_epollFd);
}

int TtyReadySet::watch(int fd, std::function<void()> readable) {
    m_ttys[fd] = Tty{std::move(readable), false};
    return resume(fd);
}

int TtyReadySet::pause(int fd) {
    const auto tty = m_ttys.find(fd);
    if (tty == m_ttys.end() || !tty->second.watched)
        return 0;
    // Taken out of the epoll set rather than left in it without events: a hang-up is
    // reported whatever the events asked, and would wake the loop without end.
    if (epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr) != 0)
        return errno;
    tty->second.watched = false;
    return 0;
}

int TtyReadySet::resume(int fd) {
    const auto tty = m_ttys.find(fd);
    if (tty == m_ttys.end() || tty->second.watched)
        return 0;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
        return errno;
    tty->second.watched = true;
    return 0;
}

void TtyReadySet::unwatch(int fd) noexcept {
    pause(fd);
    m_ttys.erase(fd);
}

void TtyReadySet::onReady() {
    epoll_event events[kEventsPerLook];
    const int ready = epoll_wait(m_epollFd, events, kEventsPerLook, 0);
    for (int i = 0; i < ready; ++i) {
        // A tty's handler may take a tty out of the set, its own too: each is looked up
        // afresh, and called from a copy.
        const auto tty = m_ttys.find(events[i].data.fd);
        if (tty == m_ttys.end() || !tty->second.watched)
            continue;
        const std::function<void()> readable = tty->second.readable;
        readable();
    }
}

} // namespace korvex
