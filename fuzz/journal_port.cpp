/*
 * Serves port reads from a string in memory and journals what they return. Each read, look or
 * count first goes through access(), which counts it, delivers what is due and may throw. What
 * waits is taken or journalled only after that, so a failed access loses no characters.
 */
#include "fuzz/journal_port.h"

#include "bus/failure.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvex::fuzz {

void JournalPort::receive(std::string_view bytes) {
    m_waiting += bytes;
    m_delivered += bytes;
}

void JournalPort::receiveAt(int accessesAhead, std::string bytes) {
    // Stored as an absolute count: after 10 accesses, 1 ahead gives 11, which access() reaches
    // before it compares.
    m_arrivals.push_back({m_accesses + accessesAhead, std::move(bytes)});
}

void JournalPort::receiveScheduled() {
    for (const Arrival& arrival : m_arrivals)
        receive(arrival.bytes);
    m_arrivals.clear();
}

void JournalPort::failAt(Access access, int occurrencesAhead) {
    const auto index = static_cast<std::size_t>(access);
    m_failures.push_back({access, m_occurrences[index] + occurrencesAhead});
}

void JournalPort::access(Access access) {
    ++m_accesses;
    // Arrivals keep their scheduled order among themselves.
    for (auto it = m_arrivals.begin(); it != m_arrivals.end();) {
        if (it->atAccess <= m_accesses) {
            receive(it->bytes);
            it = m_arrivals.erase(it);
        } else {
            ++it;
        }
    }
    // Counted per kind, and after arrivals are delivered, so characters due at a failing access
    // still arrive.
    const long occurrence = ++m_occurrences[static_cast<std::size_t>(access)];
    const bool fails =
        std::any_of(m_failures.begin(), m_failures.end(), [&](const ScriptedFailure& f) {
            return f.access == access && f.atOccurrence == occurrence;
        });
    if (fails)
        throw Failure(8005, "Planned failure");
}

std::string JournalPort::input() {
    access(Access::Input);
    std::string taken = std::exchange(m_waiting, {});
    m_journal.push_back({JournalEntry::Kind::Read, -1, taken});
    return taken;
}

std::string JournalPort::waitingInput() {
    access(Access::WaitingInput);
    m_journal.push_back({JournalEntry::Kind::Look, -1, m_waiting});
    return m_waiting;
}

std::int16_t JournalPort::inBufferCount() {
    access(Access::InBufferCount);
    // Capped before narrowing: 40,000 waiting gives 32,767, where a bare cast would turn negative.
    return static_cast<std::int16_t>(
        std::min<std::size_t>(m_waiting.size(), std::numeric_limits<std::int16_t>::max()));
}

std::int16_t JournalPort::inputLen() {
    access(Access::InputLen);
    return 0;
}

} // namespace korvex::fuzz
