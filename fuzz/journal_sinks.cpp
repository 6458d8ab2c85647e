/*
 * Journals each log and row write under its own running count, and throws on the writes planned
 * for refusal.
 */
#include "fuzz/journal_sinks.h"

#include "bus/failure.h"

#include <algorithm>

namespace korvex::fuzz {

namespace {

bool planned(const std::vector<long>& plan, long write) {
    return std::find(plan.begin(), plan.end(), write) != plan.end();
}

} // namespace

void JournalSinks::append(std::string_view line) {
    // The count rises before the lookup, so a refusal planned 1 ahead hits this very write.
    if (planned(m_refusedAppends, ++m_appends)) {
        // Journalled before the throw, or the refused text would leave no trace.
        m_journal.push_back({JournalEntry::Kind::LogRefused, -1, std::string(line)});
        throw Failure(7, "Out of memory");
    }
    m_journal.push_back({JournalEntry::Kind::LogLine, -1, std::string(line)});
}

void JournalSinks::setRow(int row, std::string_view text) {
    if (planned(m_refusedRows, ++m_rowWrites)) {
        m_journal.push_back({JournalEntry::Kind::RowRefused, row, std::string(text)});
        throw Failure(7, "Out of memory");
    }
    m_journal.push_back({JournalEntry::Kind::Row, row, std::string(text)});
}

} // namespace korvex::fuzz
