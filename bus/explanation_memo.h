#pragma once

#include "bus/money_values.h"
#include "bus/report_explainer.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

/// The explanations of the last distinct reports explained with one set of value tables. A
/// device sends the same few reports over and over (statuses, busy, an empty escrow), and a
/// copy of a remembered explanation costs far less than explaining the report again; since
/// explainReport is pure, the copy is what it would give. Whoever changes the value tables
/// forgets the remembered ones (forget()).
class ExplanationMemo {
public:
    /// How many reports are remembered; a new one takes the place of the oldest.
    static constexpr std::size_t kEntries = 16;

    /// The explanation of `report` with `values`, remembered or explained now.
    const ReportExplanation& explain(std::string_view report, const ValueTables& values);
    /// Forgets every explanation.
    void forget() noexcept;

private:
    struct Entry {
        std::string report;
        ReportExplanation explanation;
    };

    std::array<Entry, kEntries> m_entries;
    std::size_t m_used = 0; // entries holding an explanation
    std::size_t m_next = 0; // the entry a new report takes once all are used
};

} // namespace korvex
