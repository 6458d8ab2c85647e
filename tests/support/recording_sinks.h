#pragma once

#include "bus/debugging_values.h"
#include "bus/event_log.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::test {

/// An EventLog that keeps its lines; can refuse the n-th append (1-based; 0 = every one).
class RecordingLog : public EventLog {
public:
    void append(std::string_view line) override;
    void failAppend(int occurrence, std::int32_t number, std::string description);
    /// Refuses the `nth` append from now on (1 = the next one).
    void failAppendFromNow(int nth, std::int32_t number, std::string description);

    std::vector<std::string> lines;

private:
    int m_appends = 0;
    int m_failOccurrence = -1;
    std::int32_t m_failNumber = 0;
    std::string m_failDescription;
};

/// A DebuggingValues that keeps its rows; can refuse the n-th write (1-based; 0 = every one).
class RecordingDebuggingValues : public DebuggingValues {
public:
    void setRow(int row, std::string_view text) override;
    void failWrite(int occurrence, std::int32_t number, std::string description);
    /// Refuses the `nth` write from now on (1 = the next one).
    void failWriteFromNow(int nth, std::int32_t number, std::string description);

    std::vector<std::string> rows;
    /// Every write as "row=text", in order.
    std::vector<std::string> writes;

private:
    int m_writes = 0;
    int m_failOccurrence = -1;
    std::int32_t m_failNumber = 0;
    std::string m_failDescription;
};

} // namespace korvex::test
