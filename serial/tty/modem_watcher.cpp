/*
 * Turns waits on the modem lines into change events, stepping down to a simpler method when the
 * driver refuses one. start() takes the baseline; each next() then waits or pauses, reads counts
 * or levels, and has m_counter compare them with the last ones. m_waiting and m_counting step down
 * separately and never go back up.
 */
#include "serial/tty/modem_watcher.h"

#include <cerrno>

namespace korvex {

namespace {

bool isRefusal(int error) {
    return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP;
}

} // namespace

ModemWatcher::ModemWatcher(ModemLineAccess& access)
    : m_access(access) {}

bool ModemWatcher::start() {
    if (m_counting == Counting::Counters) {
        LineCounters counters;
        if (readCounters(counters)) {
            m_counter.start(counters);
            return true;
        }
    }
    // After a refusal m_counting is Levels and the levels become the baseline; after any other
    // error it is None and this gives false.
    return startFromLevels();
}

std::optional<std::vector<std::int16_t>> ModemWatcher::next() {
    if (m_counting == Counting::None)
        return std::nullopt;
    if (m_waiting == Waiting::Interrupt) {
        const int error = m_access.waitForChange();
        // An empty batch, unlike std::nullopt, keeps the caller's loop going, so it can look at
        // its stop flag.
        if (error == EINTR)
            return std::vector<std::int16_t>{};
        // A refused wait goes on to the pause and read below, so this same call still gives
        // events.
        if (isRefusal(error))
            m_waiting = Waiting::Poll;
        else if (error != 0) {
            m_counting = Counting::None;
            return std::nullopt;
        }
    }
    if (m_waiting == Waiting::Poll)
        m_access.pause();
    return readEvents();
}

std::optional<std::vector<std::int16_t>> ModemWatcher::readEvents() {
    if (m_counting == Counting::Counters) {
        LineCounters counters;
        if (readCounters(counters))
            return m_counter.events(counters);
        // Levels seen from now on are compared with these, not with all lines low.
        if (!startFromLevels())
            return std::nullopt;
        return std::vector<std::int16_t>{};
    }
    ModemLevels levels;
    if (m_counting != Counting::Levels || !readLevels(levels))
        return std::nullopt;
    return m_counter.events(levels);
}

bool ModemWatcher::startFromLevels() {
    ModemLevels levels;
    if (m_counting != Counting::Levels || !readLevels(levels))
        return false;
    m_counter.start(levels);
    return true;
}

bool ModemWatcher::readCounters(LineCounters& out) {
    const int error = m_access.readCounters(out);
    if (error == 0)
        return true;
    m_counting = isRefusal(error) ? Counting::Levels : Counting::None;
    return false;
}

bool ModemWatcher::readLevels(ModemLevels& out) {
    if (m_access.readLevels(out) == 0)
        return true;
    m_counting = Counting::None;
    return false;
}

} // namespace korvex
