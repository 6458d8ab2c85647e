#pragma once

#include "fuzz/journal.h"

#include "bus/serial_port.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::fuzz {

/// A SerialPort whose reads go into a journal. Characters arrive at once or at a chosen later
/// access (the middle of a receive pass); chosen accesses fail.
class JournalPort : public SerialPort {
public:
    enum class Access { Input, InBufferCount, InputLen, WaitingInput };

    explicit JournalPort(Journal& journal)
        : m_journal(journal) {}

    void setCommPort(std::int16_t) override {}
    std::int16_t commPort() const override { return 1; }
    void setPortOpen(bool) override {}
    void setDTREnable(bool) override {}
    void setOutput(std::string_view) override {}
    /// Takes everything waiting; journals what it returns.
    std::string input() override;
    /// What waits, taken by nothing; journals what it returns.
    std::string waitingInput() override;
    /// The number waiting, capped at 32,767.
    std::int16_t inBufferCount() override;
    std::int16_t inputLen() override;
    std::int16_t commEvent() override { return 0; }

    /// Appends bytes to what waits.
    void receive(std::string_view bytes);
    /// Makes bytes arrive just before the `accessesAhead`-th access from now (1 = the next).
    void receiveAt(int accessesAhead, std::string bytes);
    /// Delivers every arrival still scheduled.
    void receiveScheduled();
    /// Makes the `occurrencesAhead`-th access of `access` from now fail (1 = the next).
    void failAt(Access access, int occurrencesAhead);
    /// Forgets every planned failure.
    void clearFailures() { m_failures.clear(); }

    /// Every byte that arrived, in order.
    const std::string& delivered() const { return m_delivered; }
    const std::string& waiting() const { return m_waiting; }

private:
    struct Arrival {
        long atAccess;
        std::string bytes;
    };
    struct ScriptedFailure {
        Access access;
        long atOccurrence;
    };

    /// Counts the access, delivers what is due and throws when a failure is planned for it.
    void access(Access access);

    Journal& m_journal;
    std::string m_waiting;
    std::string m_delivered;
    std::vector<Arrival> m_arrivals;
    std::vector<ScriptedFailure> m_failures;
    long m_accesses = 0;
    long m_occurrences[4] = {};
};

} // namespace korvex::fuzz
