/*
 * Sends entries to a RotatingFile and, under KeepAndRetry, carries them through a spell in which
 * it cannot be written. m_failing decides the path: while it is false, write goes straight to the
 * file; once a write or a reopen fails, startFailing sets it and later entries queue in m_kept,
 * with bytes and drops counted per port in m_memory. The timer, reopen and the destructor lead to
 * retry, which clears m_failing only when writeKept has emptied the queue and told of the drops,
 * so entries keep their order.
 */
#include "traffic/line_file.h"

#include "bus/failure.h"
#include "bus/printable_text.h"

#include <cerrno>

namespace korvex {

namespace {

// Only whole seconds are shortened: 5000 ms gives "5 s", 2500 ms stays "2500 ms".
std::string intervalText(std::chrono::milliseconds interval) {
    if (interval.count() % 1000 == 0)
        return std::to_string(interval.count() / 1000) + " s";
    return std::to_string(interval.count()) + " ms";
}

// The largest unit that divides evenly is taken, so nothing is rounded: 1048576 gives "1 MiB",
// 1536 gives "1536 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

/// The failure a write gives the caller: a stalled reader says how long it was waited for.
Failure writeFailure(int number) {
    if (number == EAGAIN || number == EWOULDBLOCK)
        return systemFailure(number, "the reader has taken nothing for " +
                                         std::to_string(kLineFileStallLimit.count()) + " ms");
    return systemFailure(number);
}

LineFileSetup plainSetup(const std::string& path) {
    LineFileSetup setup;
    setup.path = path;
    return setup;
}

} // namespace

LineFile::LineFile(const std::string& path)
    : LineFile(plainSetup(path)) {}

// m_setup is declared before m_file, so it is filled by the time m_file's arguments are read from
// it; swapping the two members would break this.
LineFile::LineFile(LineFileSetup setup)
    : m_setup(std::move(setup))
    , m_file(m_setup.path, m_setup.rotation, m_setup.fileHeader,
             m_setup.onFailure == WriteFailure::KeepAndRetry ? RemovedFile::MadeAgain
                                                             : RemovedFile::WrittenOn,
             m_setup.clock) {
    // A first open that fails throws under KeepAndRetry too: keeping starts only after
    // construction.
    if (const int error = m_file.open())
        throw systemFailure(error);
    m_retryTimer.setInterval(m_setup.retryInterval);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { retry(); });
}

LineFile::~LineFile() {
    if (m_failing)
        retry();
    if (m_failing) {
        std::uint64_t lost = m_kept.size();
        for (const auto& [port, memory] : m_memory)
            lost += memory.dropped;
        say(std::to_string(lost) + " reports for " + printableText(currentPath()) +
            " are lost: it still cannot be written, " + failureText(systemFailure(m_error)));
    }
}

void LineFile::write(int port, TimePoint time, std::string_view entry) {
    if (m_failing) {
        keep(port, time, entry);
        return;
    }
    if (const int error = m_file.write(time, entry))
        failed(error, port, time, entry);
}

void LineFile::writeLine(std::string_view line) {
    write(0, m_setup.clock(), line);
}

void LineFile::reopen() {
    m_file.close();
    m_file.nameForNow();
    if (m_failing) {
        retry();
        return;
    }
    if (const int error = m_file.open()) {
        if (m_setup.onFailure == WriteFailure::Throw)
            throw systemFailure(error);
        m_error = error;
        startFailing();
    }
}

void LineFile::retry() {
    if (const int error = m_file.open()) {
        m_error = error;
        return;
    }
    // Gathered before writeKept, which sets the counts back to 0.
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
    say("writing " + printableText(currentPath()) + " again" + dropped);
}

std::size_t LineFile::keptBytes(int port) const {
    const auto found = m_memory.find(port);
    return found == m_memory.end() ? 0 : found->second.bytes;
}

void LineFile::failed(int error, int port, TimePoint time, std::string_view entry) {
    if (m_setup.onFailure == WriteFailure::Throw)
        throw writeFailure(error);
    m_error = error;
    keep(port, time, entry);
    startFailing();
}

void LineFile::keep(int port, TimePoint time, std::string_view entry) {
    PortMemory& memory = m_memory[port];
    // The limit is checked for each entry by itself: with 1048500 bytes kept of 1048576, an entry
    // of 100 is dropped, yet a later one of 50 is still kept.
    if (memory.bytes + entry.size() > m_setup.portMemoryLimit) {
        ++memory.dropped;
        return;
    }
    memory.bytes += entry.size();
    m_kept.push_back(Kept{port, time, std::string(entry)});
}

void LineFile::startFailing() {
    m_failing = true;
    m_file.close();
    say("cannot write " + printableText(currentPath()) + ": " +
        failureText(systemFailure(m_error)) + "; keeping up to " +
        sizeText(m_setup.portMemoryLimit) + " a port in memory, trying again every " +
        intervalText(m_setup.retryInterval));
    m_retryTimer.start();
}

bool LineFile::writeKept() {
    while (!m_kept.empty()) {
        const Kept& kept = m_kept.front();
        if (const int error = m_file.write(kept.time, kept.entry)) {
            m_error = error;
            return false;
        }
        // Only a written entry leaves the queue, so after a failure the next retry goes on with
        // the one that failed. kept refers to the front, so its size is taken off before the pop.
        m_memory[kept.port].bytes -= kept.entry.size();
        m_kept.pop_front();
    }
    for (auto& [port, memory] : m_memory) {
        if (memory.dropped == 0)
            continue;
        const TimePoint now = m_setup.clock();
        // droppedEntry is called without the check that complain gets, so a KeepAndRetry setup has
        // to supply it.
        if (const int error = m_file.write(now, m_setup.droppedEntry(port, memory.dropped, now))) {
            m_error = error;
            return false;
        }
        memory.dropped = 0;
    }
    return true;
}

void LineFile::say(const std::string& line) const {
    if (m_setup.complain)
        m_setup.complain(line);
}

} // namespace korvex
