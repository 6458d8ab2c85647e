#include "tests/support/paced_writer.h"

#include "tests/support/pseudo_terminal.h"

#include <pthread.h>
#include <sched.h>

#include <ctime>

namespace korvex::test {

namespace {

PacedWriter::Clock::duration characterTime() {
    return std::chrono::duration_cast<PacedWriter::Clock::duration>(PacedWriter::kCharTime);
}

/// Sleeps until `when` on the monotonic clock that steady_clock reads.
void sleepUntil(PacedWriter::Clock::time_point when) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec at{static_cast<time_t>(ns / 1'000'000'000),
                      static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

/// Writes `text` one character at a time, the first at `next`; leaves `next` at the last
/// character's time. false when `stop` was set or a write was refused.
bool writeCharacters(Pty& pty, std::string_view text, PacedWriter::Clock::time_point& next,
                     const std::atomic<bool>* stop) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (stop && *stop)
            return false;
        sleepUntil(next);
        if (!pty.write(text.substr(i, 1)))
            return false;
        if (i + 1 < text.size())
            next += characterTime();
    }
    return true;
}

} // namespace

void writePaced(Pty& pty, std::string_view report, std::chrono::milliseconds quiet) {
    // As PacedWriter's thread: the calling thread is scheduled ahead of the machine's other
    // work while it plays the report, where the system lets it, so that a busy machine does
    // not put a pause into the report that the board never would.
    int policy = 0;
    sched_param before{};
    const bool known = pthread_getschedparam(pthread_self(), &policy, &before) == 0;
    sched_param param{};
    param.sched_priority = 10;
    const bool raised = known && pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    PacedWriter::Clock::time_point next = PacedWriter::Clock::now();
    const bool written = writeCharacters(pty, report, next, nullptr);
    if (raised)
        pthread_setschedparam(pthread_self(), policy, &before);
    if (written)
        sleepUntil(next + characterTime() + quiet);
}

PacedWriter::PacedWriter(Pty& pty, std::vector<Report> reports)
    : m_pty(pty)
    , m_reports(std::move(reports))
    , m_thread([this] { run(); }) {}

PacedWriter::~PacedWriter() {
    m_stop = true;
    m_thread.join();
}

std::vector<PacedWriter::Clock::time_point> PacedWriter::reportEnds() const {
    const std::lock_guard lock(m_mutex);
    return m_ends;
}

void PacedWriter::run() {
    // A board's UART never pauses within a report: where the system lets it, the feeder is
    // scheduled ahead of whatever else keeps the machine busy. Elsewhere it stays as it is.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    Clock::time_point next = Clock::now();
    for (const Report& report : m_reports) {
        next += report.pause;
        if (!writeCharacters(m_pty, report.text, next, &m_stop))
            return;
        const std::lock_guard lock(m_mutex);
        m_ends.push_back(Clock::now());
    }
    m_done = true;
}

} // namespace korvex::test
