#pragma once

#include "bus/debugging_values.h"
#include "bus/error_line.h"
#include "bus/event_log.h"

#include <string>
#include <vector>

namespace korvex::test {

/// The event log and the debugging value list in one: keeps every line, and every received
/// character in the order the decoder showed it (raw lines and debugging row 2), so that
/// characters are accounted for wherever the decoder put them. Meant for traffic that no code
/// table knows, where every line but the error lines is a raw line.
class Transcript : public EventLog, public DebuggingValues {
public:
    void append(std::string_view line) override {
        lines.emplace_back(line);
        if (line.starts_with(kCommunicationsErrorPrefix))
            errorLines.emplace_back(line);
        else
            received += line;
    }
    void setRow(int row, std::string_view text) override {
        if (row == 2)
            received += text;
    }

    std::vector<std::string> lines;
    std::vector<std::string> errorLines;
    std::string received;
};

} // namespace korvex::test
