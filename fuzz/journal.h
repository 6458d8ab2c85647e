#pragma once

#include <string>
#include <vector>

namespace korvex::fuzz {

/// One thing the decoder did to the port or to the lists it writes, in the order it happened.
struct JournalEntry {
    enum class Kind {
        Read,       ///< Input returned `text`
        Look,       ///< the look at what waits (WaitingInput) returned `text`
        LogLine,    ///< the event log took `text`
        LogRefused, ///< the event log refused `text`
        Row,        ///< debugging row `row` took `text`
        RowRefused, ///< debugging row `row` refused `text`
    };

    Kind kind;
    int row = -1;
    std::string text;
};

using Journal = std::vector<JournalEntry>;

} // namespace korvex::fuzz
