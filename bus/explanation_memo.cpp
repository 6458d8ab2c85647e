/*
 * Remembers explanations in a fixed array searched linearly by report bytes. Hits do not reorder
 * entries, so the oldest stored is replaced first. A returned reference lasts only until its slot
 * is reused.
 */
#include "bus/explanation_memo.h"

#include <utility>

namespace korvex {

const ReportExplanation& ExplanationMemo::explain(std::string_view report,
                                                  const ValueTables& values) {
    for (std::size_t i = 0; i < m_used; ++i)
        if (m_entries[i].report == report)
            return m_entries[i].explanation;
    ReportExplanation explanation = explainReport(report, values);
    // Once 16 are held, the 17th distinct report takes slot 0, the 18th slot 1.
    const std::size_t slot = m_used < kEntries ? m_used : m_next;
    Entry& entry = m_entries[slot];
    // The entry keeps its old pair should the copy of the report fail.
    entry.report.assign(report);
    entry.explanation = std::move(explanation);
    if (m_used < kEntries)
        ++m_used;
    else
        m_next = (m_next + 1) % kEntries;
    return entry.explanation;
}

void ExplanationMemo::forget() noexcept {
    m_used = 0;
    m_next = 0;
}

} // namespace korvex
