#include "tools/korvex-record/record_file.h"

#include "bus/failure.h"
#include "bus/printable_text.h"
#include "tools/korvex-record/file_naming.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::record {

namespace {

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
    m_currentPath = nameFor(now);
    if (!openFile(m_currentPath))
        throw systemFailure(m_error);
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
        say(std::to_string(lost) + " reports for " + printableText(m_currentPath) +
            " are lost: it still cannot be written, " + failureText(systemFailure(m_error)));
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
        m_currentPath = nameFor(now);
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
    say("writing " + printableText(m_currentPath) + " again" + dropped);
}

std::size_t RecordFile::keptBytes(int port) const {
    const auto found = m_memory.find(port);
    return found == m_memory.end() ? 0 : found->second.bytes;
}

bool RecordFile::openFile(const std::string& name) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one,
    // and a reader that stops taking data holds a write for kFileStallLimit at most.
    const int fd = ::open(name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat info {};
    m_size = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    m_fd = fd;
    m_headed = m_setup.fileHeader.empty();
    return true;
}

void RecordFile::closeFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RecordFile::prepare(TimePoint time, std::size_t size) {
    const Rotation::Kind kind = m_setup.rotation.kind;
    if (kind == Rotation::Kind::Hourly || kind == Rotation::Kind::Daily) {
        std::string period = periodStamp(kind, toLocalTime(time));
        if (period != m_period) {
            closeFile();
            m_period = std::move(period);
            m_currentPath = nameFor(time);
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
    // A file opened and not yet written to takes the header before the entry.
    const auto full = [&] {
        const std::size_t header = m_headed ? 0 : m_setup.fileHeader.size();
        return kind == Rotation::Kind::Size && m_size > 0 &&
               m_size + header + size > m_setup.rotation.maxBytes;
    };
    if (m_fd >= 0 && full()) {
        closeFile();
        m_currentPath = nextSizeName(time);
    }
    if (m_fd >= 0)
        return true;
    if (!openFile(m_currentPath))
        return false;
    // A file of that name may be there already (from a run started within the same second):
    // the next serials are tried, each at most once, until one has room.
    while (full()) {
        closeFile();
        m_currentPath = nextSizeName(time);
        if (!openFile(m_currentPath))
            return false;
    }
    return true;
}

std::string RecordFile::nextSizeName(TimePoint time) {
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
    return datedFileName(m_setup.path, m_sizeStamp, m_sizeSerial);
}

std::string RecordFile::nameFor(TimePoint time) {
    switch (m_setup.rotation.kind) {
    case Rotation::Kind::None:
        return m_setup.path;
    case Rotation::Kind::Hourly:
    case Rotation::Kind::Daily:
        return datedFileName(m_setup.path, periodStamp(m_setup.rotation.kind, toLocalTime(time)));
    case Rotation::Kind::Size:
        return nextSizeName(time);
    }
    return m_setup.path;
}

bool RecordFile::writeWhole(std::string_view entry, std::uint64_t sizeBefore) {
    const auto deadline = std::chrono::steady_clock::now() + kFileStallLimit;
    std::size_t written = 0;
    while (written < entry.size()) {
        const ssize_t n = ::write(m_fd, entry.data() + written, entry.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitWritable(deadline))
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

bool RecordFile::waitWritable(std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_fd, POLLOUT, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool RecordFile::tryWrite(TimePoint time, std::string_view entry) {
    if (!prepare(time, entry.size()))
        return false;
    if (m_headed) {
        if (!writeWhole(entry, m_size))
            return false;
        m_size += entry.size();
        return true;
    }
    // The header and the first entry in one write: a file never holds one without the other.
    const std::string headed = m_setup.fileHeader + std::string(entry);
    if (!writeWhole(headed, m_size))
        return false;
    m_size += headed.size();
    m_headed = true;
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
    say("cannot write " + printableText(m_currentPath) + ": " +
        failureText(systemFailure(m_error)) + "; keeping up to " +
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
