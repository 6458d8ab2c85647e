/*
 * Plays a scenario as a cycle: scheduleNextStep() arms the step timer, its timeout queues the
 * report, sendNext() begins it, and finishReport() or the burst branch asks for the next step.
 * Reports from sendReport() share that queue, so one report at a time is on the line. Paced
 * sending works from computed due times rather than from timer ticks, and m_lineFree carries the
 * end of one report over to the next. Output callbacks run inside these methods and may call
 * stop(), hence the repeated checks of m_running.
 */
#include "serial/sim/board_driver.h"

#include <QObject>
#include <QTimer>

namespace korvex {

namespace {

using namespace std::chrono_literals;

/// How often the character timer looks at what is due while a report goes out.
constexpr std::chrono::milliseconds kCharTick{1};

} // namespace

BoardDriver::BoardDriver(BoardModel& model, Pacing pacing, Outputs outputs)
    : m_model(model)
    , m_pacing(pacing)
    , m_outputs(std::move(outputs))
    , m_context(std::make_unique<QObject>()) {
    m_stepTimer = new QTimer(m_context.get());
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setTimerType(Qt::PreciseTimer);
    m_charTimer = new QTimer(m_context.get());
    m_charTimer->setTimerType(Qt::PreciseTimer);
    m_ctsTimer = new QTimer(m_context.get());
    m_ctsTimer->setSingleShot(true);
    m_ctsTimer->setTimerType(Qt::PreciseTimer);

    QObject::connect(m_stepTimer, &QTimer::timeout, m_context.get(), [this] {
        // The report and its time are taken out before enqueue() runs, because in a burst
        // enqueue() can reach scheduleNextStep(), which stores the next step in the same members.
        // An emptied m_stepDue also keeps an old time from sticking to a following step without
        // one.
        enqueue(std::exchange(m_stepReport, {}), true, std::exchange(m_stepDue, std::nullopt));
    });
    QObject::connect(m_charTimer, &QTimer::timeout, m_context.get(), [this] { sendDue(); });
    QObject::connect(m_ctsTimer, &QTimer::timeout, m_context.get(),
                     [this] { m_model.ctsDelayElapsed(); });
    m_model.setListener({[this](bool high) {
                             if (m_outputs.cts)
                                 m_outputs.cts(high);
                         },
                         [this](const std::string& frame) {
                             if (m_outputs.frame)
                                 m_outputs.frame(frame);
                         }});
}

BoardDriver::~BoardDriver() {
    // The model outlives the driver, and its listener captures this.
    m_model.setListener({});
}

void BoardDriver::start() {
    stop();
    m_model.reset();
    m_running = true;
    m_passStart = std::chrono::steady_clock::now();
    m_lineFree = m_passStart;
    m_played = false;
    scheduleNextStep();
}

void BoardDriver::stop() {
    m_running = false;
    m_stepTimer->stop();
    m_charTimer->stop();
    m_ctsTimer->stop();
    m_outgoing.clear();
    m_queued = 0;
    m_sendingFirst = false;
    m_sent = 0;
}

void BoardDriver::setDtr(bool high) {
    if (!m_running)
        return;
    // DTR going low cancels a running delay, so CTS does not rise after a short pulse. A repeated
    // high for which the model returns false leaves the delay running as it is.
    if (m_model.setDtr(high))
        m_ctsTimer->start(BoardModel::kCtsDelay);
    else if (!high)
        m_ctsTimer->stop();
}

void BoardDriver::write(std::string_view bytes) {
    if (m_running)
        m_model.write(bytes);
}

bool BoardDriver::sendReport(std::string_view report) {
    if (!m_running || report.empty())
        return true;
    // m_queued counts the report being sent at its full size until its last character is out. With
    // 65000 queued, a report of 600 would make 65600, above the limit of 65536, and is refused.
    // Scenario steps count as well but are not refused.
    if (m_queued + report.size() > kQueueLimit)
        return false;
    enqueue(std::string(report), false);
    return true;
}

void BoardDriver::catchUp() {
    sendDue();
}

void BoardDriver::scheduleNextStep() {
    const ScenarioStep* step = m_model.nextStep();
    if (!step) {
        if (m_outgoing.empty() && m_outputs.ended)
            m_outputs.ended();
        return;
    }
    m_stepReport = step->report;
    // The first step after start() also starts a pass, but start() has already set m_passStart for
    // it; m_played tells the two apart.
    const bool newPass = m_model.stepStartsPass() && m_played;
    m_played = true;
    if (!step->at) {
        m_stepTimer->start(step->pause);
        return;
    }
    // With 12.3 ms left the timer is set to 13 ms; a step already past its time gets 0 ms.
    const auto now = std::chrono::steady_clock::now();
    if (newPass)
        m_passStart = m_lineFree + kLoopPause;
    m_stepDue =
        m_passStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(*step->at);
    // Never early: the report's characters are due from m_stepDue on, however late this is.
    m_stepTimer->start(std::max(std::chrono::ceil<std::chrono::milliseconds>(*m_stepDue - now),
                                std::chrono::milliseconds(0)));
}

void BoardDriver::enqueue(std::string report, bool step,
                          std::optional<std::chrono::steady_clock::time_point> due) {
    m_queued += report.size();
    m_outgoing.push_back({std::move(report), step, due});
    sendNext();
}

void BoardDriver::sendNext() {
    while (m_running && !m_sendingFirst && !m_outgoing.empty()) {
        if (m_pacing == Pacing::Burst) {
            // Taken off the queue before the send call, since the callback may call stop(), which
            // clears the queue, or sendReport(), which adds to it.
            const Outgoing outgoing = std::move(m_outgoing.front());
            m_outgoing.pop_front();
            m_queued -= outgoing.report.size();
            if (m_outputs.send && !outgoing.report.empty())
                m_outputs.send(outgoing.report, std::chrono::steady_clock::now());
            if (outgoing.step && m_running)
                scheduleNextStep();
            continue;
        }
        m_sendingFirst = true;
        m_sent = 0;
        const auto& due = m_outgoing.front().due;
        // A timed report keeps its due time even if that has passed, so the first sendDue() sends
        // the characters already owed. If the line is busy until 50 ms, a report due at 40 ms
        // starts at 50 ms.
        m_sendStart = due ? std::max(*due, m_lineFree) : std::chrono::steady_clock::now();
        sendDue();
        // sendDue() may have finished the report, or a callback may have stopped the driver; the
        // timer is needed only when characters remain.
        if (m_sendingFirst)
            m_charTimer->start(kCharTick);
    }
}

void BoardDriver::sendDue() {
    if (!m_sendingFirst)
        return;
    const std::string& report = m_outgoing.front().report;
    // Character i is due i character times after the first; a late timer run sends all
    // that are due, so the report keeps the line's pace on average.
    const auto elapsed = std::chrono::steady_clock::now() - m_sendStart;
    // A timed report can follow one whose last character still occupies the line, so its start may
    // lie ahead.
    if (elapsed.count() < 0)
        return;
    // The first character is due at once, hence the 1 added. After 2.5 ms two whole character
    // times have passed, so three characters are due: at 0, 1.04 and 2.08 ms.
    const auto due =
        std::min<std::size_t>(report.size(), static_cast<std::size_t>(elapsed / kCharTime) + 1);
    while (m_sent < due) {
        const char c = report[m_sent];
        const auto dueAt =
            m_sendStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              kCharTime * static_cast<std::int64_t>(m_sent));
        ++m_sent;
        if (m_outputs.send)
            m_outputs.send(std::string_view(&c, 1), dueAt);
        // A stop() from the callback has cleared m_outgoing, and report refers into it, so it must
        // not be touched again.
        if (!m_running)
            return;
    }
    if (m_sent == report.size())
        finishReport();
}

void BoardDriver::finishReport() {
    m_charTimer->stop();
    m_lineFree = m_sendStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   kCharTime * static_cast<std::int64_t>(m_sent));
    const bool step = m_outgoing.front().step;
    m_queued -= m_outgoing.front().report.size();
    m_outgoing.pop_front();
    // Cleared before the calls below, because sendNext() does nothing while a report is marked as
    // going out.
    m_sendingFirst = false;
    m_sent = 0;
    // The next step's pause starts here, before queued reports are sent, so it runs while they go
    // out.
    if (step)
        scheduleNextStep();
    sendNext();
}

} // namespace korvex
