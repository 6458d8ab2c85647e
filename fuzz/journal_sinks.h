#pragma once

#include "fuzz/journal.h"

#include "bus/debugging_values.h"
#include "bus/event_log.h"

#include <vector>

namespace korvex::fuzz {

/// The event log and the debugging value list, journalling every write; chosen writes are
/// refused.
class JournalSinks : public EventLog, public DebuggingValues {
public:
    explicit JournalSinks(Journal& journal)
        : m_journal(journal) {}

    void append(std::string_view line) override;
    void setRow(int row, std::string_view text) override;

    /// Makes the `writesAhead`-th log append from now (1 = the next) refuse its line.
    void refuseAppendAt(int writesAhead) { m_refusedAppends.push_back(m_appends + writesAhead); }
    /// Makes the `writesAhead`-th row write from now (1 = the next) refuse its text.
    void refuseRowAt(int writesAhead) { m_refusedRows.push_back(m_rowWrites + writesAhead); }

private:
    Journal& m_journal;
    long m_appends = 0;
    long m_rowWrites = 0;
    std::vector<long> m_refusedAppends;
    std::vector<long> m_refusedRows;
};

} // namespace korvex::fuzz
