/*
 * Keeps what is appended or set, and throws a chosen Failure at a chosen call. A call is counted
 * before the check, so a refused one uses up its number but stores nothing. The initial occurrence
 * of -1 matches no count, so nothing fails until a test asks for it.
 */
#include "tests/support/recording_sinks.h"

#include "bus/failure.h"

namespace korvex::test {

namespace {

// Occurrence 3 is due at count 3 alone; occurrence 0 is due at every count.
bool due(int count, int occurrence) {
    return occurrence == 0 || occurrence == count;
}

} // namespace

void RecordingLog::append(std::string_view line) {
    if (due(++m_appends, m_failOccurrence))
        throw Failure(m_failNumber, m_failDescription);
    lines.emplace_back(line);
}

void RecordingLog::failAppend(int occurrence, std::int32_t number, std::string description) {
    m_failOccurrence = occurrence;
    m_failNumber = number;
    m_failDescription = std::move(description);
}

void RecordingLog::failAppendFromNow(int nth, std::int32_t number, std::string description) {
    // After 4 appends, an `nth` of 1 becomes occurrence 5.
    failAppend(m_appends + nth, number, std::move(description));
}

void RecordingDebuggingValues::setRow(int row, std::string_view text) {
    if (due(++m_writes, m_failOccurrence))
        throw Failure(m_failNumber, m_failDescription);
    // Setting row 2 first grows the list to three, with rows 0 and 1 empty.
    if (rows.size() <= static_cast<std::size_t>(row))
        rows.resize(static_cast<std::size_t>(row) + 1);
    rows[static_cast<std::size_t>(row)] = text;
    writes.push_back(std::to_string(row) + "=" + std::string(text));
}

void RecordingDebuggingValues::failWrite(int occurrence, std::int32_t number,
                                         std::string description) {
    m_failOccurrence = occurrence;
    m_failNumber = number;
    m_failDescription = std::move(description);
}

void RecordingDebuggingValues::failWriteFromNow(int nth, std::int32_t number,
                                                std::string description) {
    failWrite(m_writes + nth, number, std::move(description));
}

} // namespace korvex::test
