#include "traffic/rotating_file.h"

#include "traffic/file_naming.h"

namespace korvex {

RotatingFile::RotatingFile(std::string path, Rotation rotation, std::string fileHeader,
                           RemovedFile removed, Clock clock)
    : m_path(std::move(path))
    , m_rotation(rotation)
    , m_fileHeader(std::move(fileHeader))
    , m_removed(removed)
    , m_clock(std::move(clock)) {
    const TimePoint now = m_clock();
    m_period = periodStamp(m_rotation.kind, toLocalTime(now));
    m_currentPath = nameFor(now);
}

void RotatingFile::nameForNow() {
    if (m_rotation.kind != Rotation::Kind::Hourly && m_rotation.kind != Rotation::Kind::Daily)
        return;
    const TimePoint now = m_clock();
    m_period = periodStamp(m_rotation.kind, toLocalTime(now));
    m_currentPath = nameFor(now);
}

int RotatingFile::write(TimePoint time, std::string_view entry) {
    if (const int error = prepare(time, entry.size()))
        return error;
    if (m_headed)
        return m_file.write(entry);
    // The header and the first entry in one write: a file never holds one without the other.
    if (const int error = m_file.write(m_fileHeader + std::string(entry)))
        return error;
    m_headed = true;
    return 0;
}

int RotatingFile::prepare(TimePoint time, std::size_t size) {
    const Rotation::Kind kind = m_rotation.kind;
    if (kind == Rotation::Kind::Hourly || kind == Rotation::Kind::Daily) {
        std::string period = periodStamp(kind, toLocalTime(time));
        if (period != m_period) {
            m_file.close();
            m_period = std::move(period);
            m_currentPath = nameFor(time);
        }
    }
    if (m_file.isOpen() && m_removed == RemovedFile::MadeAgain) {
        // Looking costs a system call: once a second finds a file removed soon enough.
        const TimePoint now = m_clock();
        if (now - m_lookedAt >= kRemovedLookInterval || now < m_lookedAt) {
            m_lookedAt = now;
            if (const int error = m_file.look())
                return error;
            // Removed while open: what is written now would go nowhere.
            if (m_file.removed())
                m_file.close();
        }
    }
    if (m_file.isOpen() && full(size)) {
        m_file.close();
        m_currentPath = nextSizeName(time);
    }
    if (m_file.isOpen())
        return 0;
    if (const int error = open())
        return error;
    // A file of that name may be there already (from a run started within the same second):
    // the next serials are tried, each at most once, until one has room.
    while (full(size)) {
        m_currentPath = nextSizeName(time);
        if (const int error = open())
            return error;
    }
    return 0;
}

bool RotatingFile::full(std::size_t size) const {
    // A file opened and not yet written to takes the header before the entry.
    const std::size_t header = m_headed ? 0 : m_fileHeader.size();
    return m_rotation.kind == Rotation::Kind::Size && m_file.size() > 0 &&
           m_file.size() + header + size > m_rotation.maxBytes;
}

std::string RotatingFile::nextSizeName(TimePoint time) {
    // Entries are stamped with their arrival, and two ports' arrivals near a second's end
    // can come in either order: an earlier second than the current name's goes on with its
    // serials, so the serial never starts again at a name already used.
    std::string stamp = periodStamp(Rotation::Kind::Size, toLocalTime(time));
    if (stamp > m_sizeStamp) {
        m_sizeStamp = std::move(stamp);
        m_sizeSerial = 1;
    } else {
        ++m_sizeSerial;
    }
    return datedFileName(m_path, m_sizeStamp, m_sizeSerial);
}

std::string RotatingFile::nameFor(TimePoint time) {
    switch (m_rotation.kind) {
    case Rotation::Kind::None:
        return m_path;
    case Rotation::Kind::Hourly:
    case Rotation::Kind::Daily:
        return datedFileName(m_path, periodStamp(m_rotation.kind, toLocalTime(time)));
    case Rotation::Kind::Size:
        return nextSizeName(time);
    }
    return m_path;
}

int RotatingFile::open() {
    if (const int error = m_file.open(m_currentPath))
        return error;
    m_lookedAt = m_clock();
    m_headed = m_fileHeader.empty();
    return 0;
}

} // namespace korvex
