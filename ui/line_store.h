#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvex {

/// Append-only store of byte-string lines in one contiguous byte buffer plus the end offset
/// of each line: no object per line, so millions of lines cost little more than their bytes.
class LineStore {
public:
    /// Appends a copy of `line`, bytes unchanged (zero bytes included).
    void append(std::string_view line);
    std::size_t size() const { return m_ends.size(); }
    /// Line `index` (< size()); valid until the next append.
    std::string_view line(std::size_t index) const;

private:
    std::vector<char> m_bytes;
    std::vector<std::size_t> m_ends;
};

} // namespace korvex
