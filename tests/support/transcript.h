#pragma once

#include "bus/debugging_values.h"
#include "bus/error_line.h"
#include "bus/event_log.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::test {

/// The event log and the debugging value list in one: keeps every line, the error lines on
/// their own, and every received character in the order the decoder showed it (the other
/// lines and debugging row 2), so that characters are accounted for wherever the decoder put
/// them. Meant for traffic that no code table knows, where every line but the error lines is
/// a raw line.
class Transcript : public EventLog, public DebuggingValues {
public:
    using LineFilter = std::function<bool(std::string_view)>;

    /// `isErrorLine` picks the error lines: those of the bus link by default, or others (the
    /// line-error lines) that a test counts apart from the received characters.
    explicit Transcript(LineFilter isErrorLine = isCommunicationsError)
        : m_isErrorLine(std::move(isErrorLine)) {}

    void append(std::string_view line) override {
        lines.emplace_back(line);
        if (m_isErrorLine(line))
            errorLines.emplace_back(line);
        else
            received += line;
    }
    void setRow(int row, std::string_view text) override {
        if (row == 2)
            received += text;
    }

    static bool isCommunicationsError(std::string_view line) {
        return line.starts_with(kCommunicationsErrorPrefix);
    }

    std::vector<std::string> lines;
    std::vector<std::string> errorLines;
    std::string received;

private:
    LineFilter m_isErrorLine;
};

} // namespace korvex::test
