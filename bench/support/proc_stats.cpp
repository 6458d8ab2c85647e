/*
 * Reads a process's CPU time and its threads' sleep counts from /proc, and compares two such
 * readings. A caller takes one sample before and one after the period of interest and passes them
 * to wakeupsBetween in that order, because the counts are unsigned and are subtracted.
 */
#include "bench/support/proc_stats.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace korvex::bench {

namespace {

std::uint64_t voluntarySwitches(const std::string& statusPath) {
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        // Matching at position 0 keeps out the "nonvoluntary_ctxt_switches:" line, which contains
        // the same text.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stoull(line.substr(line.find(':') + 1));
    }
    return 0;
}

} // namespace

ProcessSample sampleProcess(int pid) {
    ProcessSample sample;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces; utime and stime are fields 14, 15.
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        // Skips ") ", so the first word read is field 3: in "42 (my app) S 1" that is "S".
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0.0;
        for (int index = 3; fields >> field && index <= 15; ++index) {
            if (index == 14 || index == 15)
                ticks += std::stod(field);
        }
        // At 100 ticks a second, 250 ticks make 2500 ms.
        sample.cpuMs = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(tasks)) {
            // "." and ".." are no thread ids, and std::stoi would throw on them.
            if (entry->d_name[0] == '.')
                continue;
            const int tid = std::stoi(entry->d_name);
            const std::string task = base + "/task/" + entry->d_name;
            sample.sleeps[tid] = voluntarySwitches(task + "/status");
            std::ifstream comm(task + "/comm");
            std::getline(comm, sample.names[tid]);
        }
        closedir(tasks);
    }
    return sample;
}

Wakeups wakeupsBetween(int pid, const ProcessSample& before, const ProcessSample& after) {
    Wakeups result;
    for (const auto& [tid, sleeps] : after.sleeps) {
        const auto earlier = before.sleeps.find(tid);
        // A thread absent from the first sample counts from zero. One that ended before the second
        // sample is not in the loop, so its wake-ups are not counted.
        const std::uint64_t delta = sleeps - (earlier == before.sleeps.end() ? 0 : earlier->second);
        // On Linux the main thread's id equals the process id.
        if (tid == pid) {
            result.mainThreadWakeups = delta;
        } else if (delta > 0) {
            result.otherThreadWakeups += delta;
            ++result.otherThreadsWoken;
            const auto name = after.names.find(tid);
            Wakeups::Named& named =
                result.byName[name == after.names.end() ? std::string() : name->second];
            // Threads sharing a name are pooled: two with 3 and 5 wake-ups give 8 wake-ups and 2
            // threads.
            named.wakeups += delta;
            ++named.threads;
        }
    }
    return result;
}

} // namespace korvex::bench
