/*
 * Packs lines end to end into large blocks and records where each one ends. append() writes the
 * bytes and the end offset; line() finds the block by binary search and takes the start from the
 * previous line's end.
 */
#include "ui/views/line_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace korvex {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kEndsPerPage = std::size_t{1} << 16;

} // namespace

void LineStore::append(std::string_view line) {
    // Ends are 32-bit offsets within a block.
    if (line.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();

    // Allocate everything this line needs before changing anything.
    const bool newBlock =
        m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < line.size();
    const bool newPage = m_count % kEndsPerPage == 0;
    if (newBlock) {
        const std::size_t capacity = std::max(kBlockBytes, line.size());
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(
            Block{std::make_unique_for_overwrite<char[]>(capacity), capacity, 0, m_count});
    }
    if (newPage) {
        try {
            m_endPages.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kEndsPerPage));
        } catch (const std::bad_alloc&) {
            // Takes the new block back out. m_count has not moved yet, so the store is as it was
            // before the call.
            if (newBlock)
                m_blocks.pop_back();
            throw;
        }
    }

    Block& block = m_blocks.back();
    if (!line.empty())
        std::memcpy(block.bytes.get() + block.used, line.data(), line.size());
    block.used += line.size();
    m_endPages.back()[m_count % kEndsPerPage] = static_cast<std::uint32_t>(block.used);
    ++m_count;
}

std::uint32_t LineStore::endOf(std::size_t index) const {
    return m_endPages[index / kEndsPerPage][index % kEndsPerPage];
}

std::string_view LineStore::line(std::size_t index) const {
    // The block holding the line is the last one whose first line is not after it.
    const auto after =
        std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                         [](std::size_t i, const Block& block) { return i < block.firstLine; });
    const Block& block = *std::prev(after);
    // A block's first line starts at 0, since the previous line's end is an offset in another
    // block.
    const std::uint32_t begin = index == block.firstLine ? 0 : endOf(index - 1);
    return {block.bytes.get() + begin, endOf(index) - begin};
}

} // namespace korvex
