#include "line_store.h"

#include <algorithm>

namespace korvex {

void LineStore::append(std::string_view line) {
    // Reserve the offset first so that a failed allocation leaves both vectors as they were.
    // Growth doubles: reserving one more each time would copy every offset on every append.
    if (m_ends.size() == m_ends.capacity())
        m_ends.reserve(std::max<std::size_t>(64, 2 * m_ends.capacity()));
    m_bytes.insert(m_bytes.end(), line.begin(), line.end());
    m_ends.push_back(m_bytes.size());
}

std::string_view LineStore::line(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return {m_bytes.data() + begin, m_ends[index] - begin};
}

} // namespace korvex
