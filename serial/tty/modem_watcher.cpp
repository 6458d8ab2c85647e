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
    return read(nullptr);
}

std::optional<std::vector<std::int16_t>> ModemWatcher::next() {
    if (m_counting == Counting::None)
        return std::nullopt;
    if (m_waiting == Waiting::Interrupt) {
        const int error = m_access.waitForChange();
        if (error == EINTR)
            return std::vector<std::int16_t>{};
        if (isRefusal(error))
            m_waiting = Waiting::Poll;
        else if (error != 0) {
            m_counting = Counting::None;
            return std::nullopt;
        }
    }
    if (m_waiting == Waiting::Poll)
        m_access.pause();
    std::vector<std::int16_t> events;
    if (!read(&events))
        return std::nullopt;
    return events;
}

bool ModemWatcher::read(std::vector<std::int16_t>* events) {
    if (m_counting == Counting::Counters) {
        LineCounters counters;
        const int error = m_access.readCounters(counters);
        if (error == 0) {
            if (events)
                *events = m_counter.events(counters);
            else
                m_counter.start(counters);
            return true;
        }
        if (!isRefusal(error)) {
            m_counting = Counting::None;
            return false;
        }
        m_counting = Counting::Levels;
        // Levels seen from now on are compared with these, not with all lines low.
        events = nullptr;
    }
    if (m_counting == Counting::Levels) {
        ModemLevels levels;
        const int error = m_access.readLevels(levels);
        if (error == 0) {
            if (events)
                *events = m_counter.events(levels);
            else
                m_counter.start(levels);
            return true;
        }
    }
    m_counting = Counting::None;
    return false;
}

} // namespace korvex
