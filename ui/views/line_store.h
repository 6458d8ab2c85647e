#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace korvex {

/// Append-only store of byte-string lines: the bytes in fixed 1 MiB blocks (a line never
/// split; a longer line gets a block of its own) and a 32-bit end offset per line in fixed
/// pages. No object per line and no doubling buffers, so millions of lines cost their bytes
/// plus about 4 bytes each.
class LineStore {
public:
    /// Appends a copy of `line`, bytes unchanged (zero bytes included). Throws std::bad_alloc
    /// when memory runs out, leaving the store as it was.
    void append(std::string_view line);
    std::size_t size() const { return m_count; }
    /// Line `index` (< size()); stays valid for the store's life.
    std::string_view line(std::size_t index) const;

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
        std::size_t used;
        std::size_t firstLine;
    };

    std::uint32_t endOf(std::size_t index) const;

    std::vector<Block> m_blocks;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_endPages;
    std::size_t m_count = 0;
};

} // namespace korvex
