#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace korvex::bench {

/// What /proc tells about a process at one moment: its CPU time (user + system, all its
/// threads, the ended ones included) and how often each of its threads went to sleep.
struct ProcessSample {
    double cpuMs = 0.0;
    /// Voluntary context switches per thread id: one per sleep, so one per wake-up after it.
    std::map<int, std::uint64_t> sleeps;
    /// Each thread's name (/proc/PID/task/TID/comm) by thread id.
    std::map<int, std::string> names;
};

ProcessSample sampleProcess(int pid);

/// Wake-ups between two samples of threads other than the main (GUI) thread `pid`, and how
/// many distinct such threads woke at all.
struct Wakeups {
    std::uint64_t otherThreadWakeups = 0;
    int otherThreadsWoken = 0;
    std::uint64_t mainThreadWakeups = 0;
    /// The other threads that woke, by name: their wake-ups and how many threads.
    struct Named {
        std::uint64_t wakeups = 0;
        int threads = 0;
    };
    std::map<std::string, Named> byName;
};

Wakeups wakeupsBetween(int pid, const ProcessSample& before, const ProcessSample& after);

} // namespace korvex::bench
