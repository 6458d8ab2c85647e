#include "tools/korvex-record/record_file.h"

#include "bus/port_failure.h"
#include "tools/korvex-record/file_naming.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::record {

namespace {

// Files given up for a second file started within the same second: beyond this many the
// last is appended to, whatever its size.
constexpr int kMaxSerial = 1000;

std::string failureText(int error) {
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

std::string intervalText(std::chrono::milliseconds interval) {
    if (interval.count() % 1000 == 0)
        return std::to_string(interval.count() / 1000) + " s";
    return std::to_string(interval.count()) + " ms";
}

std::string sizeText(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

RecordFile::RecordFile(RecordFileSetup setup)
    : m_setup(std::move(setup)) {
    const TimePoint now = m_setup.clock();
    m_period = periodStamp(m_setup.rotation.kind, toLocalTime(now));
    m_currentPath = nameFor(now, 0);
    if (!openFile(m_currentPath))
        throw PortFailure(m_error, std::strerror(m_error));
    m_retryTimer.setInterval(m_setup.retryInterval);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { retry(); });
}

RecordFile::~RecordFile() {
    if (m_failing)
        retry();
    if (m_failing) {
        std::uint64_t lost = m_kept.size();
        for (const auto& [port, memory] : m_memory)
            lost += memory.dropped;
        say(std::to_string(lost) + " reports for " + m_currentPath +
            " are lost: it still cannot be written, " + failureText(m_error));
    }
    closeFile();
}

void RecordFile::write(int port, TimePoint time, std::string_view entry) {
    if (m_failing) {
        keep(port, time, entry);
        return;
    }
    if (tryWrite(time, entry))
        return;
    keep(port, time, entry);
    startFailing();
}

void RecordFile::reopen() {
    closeFile();
    const TimePoint now = m_setup.clock();
    if (m_setup.rotation.kind == Rotation::Kind::Hourly ||
        m_setup.rotation.kind == Rotation::Kind::Daily) {
        m_period = periodStamp(m_setup.rotation.kind, toLocalTime(now));
        m_currentPath = nameFor(now, 0);
    }
    if (m_failing) {
        retry();
        return;
    }
    if (!openFile(m_currentPath))
        startFailing();
}

void RecordFile::retry() {
    closeFile();
    if (!openFile(m_currentPath))
        return;
    std::string dropped;
    for (const auto& [port, memory] : m_memory) {
        if (memory.dropped > 0)
            dropped += "; " + std::to_string(memory.dropped) + " reports of port " +
                       std::to_string(port) + " were dropped";
    }
    if (!writeKept())
        return;
    m_failing = false;
    m_retryTimer.stop();
    say("writing " + m_currentPath + " again" + dropped);
}

std::size_t RecordFile::keptBytes(int port) const {
    const auto found = m_memory.find(port);
    return found == m_memory.end() ? 0 : found->second.bytes;
}

bool RecordFile::openFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat info {};
    m_size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    m_fd = fd;
    if (!m_setup.fileHeader.empty()) {
        if (!writeWhole(m_setup.fileHeader, m_size)) {
            closeFile();
            return false;
        }
        m_size += m_setup.fileHeader.size();
    }
    m_openedSize = m_size == m_setup.fileHeader.size() ? m_size : 0;
    return true;
}

void RecordFile::closeFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RecordFile::prepare(TimePoint time, std::size_t entrySize) {
    // A new file holds the header before the entry.
    const std::size_t size = entrySize + m_setup.fileHeader.size();
    const Rotation::Kind kind = m_setup.rotation.kind;
    if (kind == Rotation::Kind::Hourly || kind == Rotation::Kind::Daily) {
        std::string period = periodStamp(kind, toLocalTime(time));
        if (period != m_period) {
            closeFile();
            m_period = std::move(period);
            m_currentPath = nameFor(time, size);
        }
    }
    if (m_fd >= 0) {
        struct stat info {};
        if (::fstat(m_fd, &info) != 0) {
            m_error = errno;
            return false;
        }
        // Removed while open: what is written now would go nowhere.
        if (info.st_nlink == 0)
            closeFile();
        else
            m_size = static_cast<std::uint64_t>(info.st_size);
    }
    if (m_fd >= 0 && kind == Rotation::Kind::Size && m_size > m_openedSize &&
        m_size + entrySize > m_setup.rotation.maxBytes) {
        closeFile();
        m_currentPath = nameFor(time, size);
    }
    return m_fd >= 0 || openFile(m_currentPath);
}

std::string RecordFile::sizeRotatedName(TimePoint time, std::size_t size) const {
    const std::string stamp = periodStamp(Rotation::Kind::Size, toLocalTime(time));
    std::string name;
    for (int serial = 1; serial <= kMaxSerial; ++serial) {
        name = datedFileName(m_setup.path, stamp, serial);
        struct stat info {};
        if (::stat(name.c_str(), &info) != 0 || info.st_size == 0 ||
            static_cast<std::uint64_t>(info.st_size) + size <= m_setup.rotation.maxBytes)
            break;
    }
    return name;
}

std::string RecordFile::nameFor(TimePoint time, std::size_t size) const {
    switch (m_setup.rotation.kind) {
    case Rotation::Kind::None:
        return m_setup.path;
    case Rotation::Kind::Hourly:
    case Rotation::Kind::Daily:
        return datedFileName(m_setup.path, periodStamp(m_setup.rotation.kind, toLocalTime(time)));
    case Rotation::Kind::Size:
        return sizeRotatedName(time, size);
    }
    return m_setup.path;
}

bool RecordFile::writeWhole(std::string_view entry, std::uint64_t sizeBefore) {
    std::size_t written = 0;
    while (written < entry.size()) {
        const ssize_t n = ::write(m_fd, entry.data() + written, entry.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        m_error = n < 0 ? errno : ENOSPC;
        // A part of an entry would read back as a report of its own: take it off again.
        // Nothing more to do when that fails too; the write failure is reported either way.
        if (written > 0)
            (void)::ftruncate(m_fd, static_cast<off_t>(sizeBefore));
        return false;
    }
    return true;
}

bool RecordFile::tryWrite(TimePoint time, std::string_view entry) {
    if (!prepare(time, entry.size()))
        return false;
    if (!writeWhole(entry, m_size))
        return false;
    m_size += entry.size();
    return true;
}

void RecordFile::keep(int port, TimePoint time, std::string_view entry) {
    PortMemory& memory = m_memory[port];
    if (memory.bytes + entry.size() > m_setup.portMemoryLimit) {
        ++memory.dropped;
        return;
    }
    memory.bytes += entry.size();
    m_kept.push_back(Kept{port, time, std::string(entry)});
}

void RecordFile::startFailing() {
    m_failing = true;
    closeFile();
    say("cannot write " + m_currentPath + ": " + failureText(m_error) + "; keeping up to " +
        sizeText(m_setup.portMemoryLimit) + " a port in memory, trying again every " +
        intervalText(m_setup.retryInterval));
    m_retryTimer.start();
}

bool RecordFile::writeKept() {
    while (!m_kept.empty()) {
        const Kept& kept = m_kept.front();
        if (!tryWrite(kept.time, kept.entry))
            return false;
        m_memory[kept.port].bytes -= kept.entry.size();
        m_kept.pop_front();
    }
    for (auto& [port, memory] : m_memory) {
        if (memory.dropped == 0)
            continue;
        const TimePoint now = m_setup.clock();
        if (!tryWrite(now, m_setup.droppedEntry(port, memory.dropped, now)))
            return false;
        memory.dropped = 0;
    }
    return true;
}

void RecordFile::say(const std::string& line) const {
    if (m_setup.complain)
        m_setup.complain(line);
}

} // namespace korvex::record
