#include "line_store.h"

namespace korvex {

void LineStore::append(std::string_view line) {
    const std::size_t oldSize = m_bytes.size();
    m_bytes.insert(m_bytes.end(), line.begin(), line.end());
    try {
        m_ends.push_back(m_bytes.size());
    } catch (...) {
        // Keep both vectors in step when the offset cannot be stored; the failure goes on.
        m_bytes.resize(oldSize);
        throw;
    }
}

std::string_view LineStore::line(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return {m_bytes.data() + begin, m_ends[index] - begin};
}

} // namespace korvex
