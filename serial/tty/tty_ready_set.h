#pragma once

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace korvex {

/// The ttys read on the event loop's thread, in one epoll set that one socket notifier
/// watches: a wake-up looks at the set once, not at every tty, and reads only those that hold
/// something. The set lives as long as a tty is in it (see shared()). Event-loop thread only.
class TtyReadySet {
public:
    /// The set of the calling thread's ttys, made when none exists; gone with its last holder.
    /// Gives null, with errno set, when the set cannot be made.
    static std::shared_ptr<TtyReadySet> shared();

    ~TtyReadySet();
    TtyReadySet(const TtyReadySet&) = delete;
    TtyReadySet& operator=(const TtyReadySet&) = delete;

    /// Watches `fd`: `readable` is called from the event loop while it holds something to
    /// read, or is hung up. Gives 0, or the errno of the failure.
    int watch(int fd, std::function<void()> readable);
    /// Stops and starts watching a tty that stays in the set (a tty left unwatched reports
    /// nothing, a hang-up included); unwatch() takes it out. Give 0 or the errno.
    int pause(int fd);
    int resume(int fd);
    void unwatch(int fd) noexcept;

private:
    explicit TtyReadySet(int epollFd);
    void onReady();

    struct Tty {
        std::function<void()> readable;
        bool watched = false;
    };

    int m_epollFd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Tty> m_ttys;
};

} // namespace korvex
