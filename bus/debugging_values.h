#pragma once

#include <string_view>

namespace korvex {

/// The debugging value list (`lstDebuggingValue`): the decoder sets the text of rows 0, 1, 2.
class DebuggingValues {
public:
    virtual ~DebuggingValues() = default;
    /// Sets the text of `row` (0..2), adding rows up to it when missing. May throw Failure,
    /// leaving the row as it was.
    virtual void setRow(int row, std::string_view text) = 0;
};

} // namespace korvex
