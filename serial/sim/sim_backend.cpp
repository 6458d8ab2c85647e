/*
 * Joins the board model to the driver that times it and passes on what the driver delivers:
 * characters with their arrival times, and CTS changes as notifications. A backend made with a
 * path starts with an empty scenario and loads the file at each open.
 */
#include "serial/sim/sim_backend.h"

#include "bus/comm_event.h"
#include "serial/sim/replay_file.h"

namespace korvex {

SimBackend::SimBackend(Scenario scenario, BoardDriver::Pacing pacing)
    : SimBackend(std::move(scenario), pacing, BoardModel::Repeat::Loop, {}) {}

SimBackend::SimBackend(std::string replayPath)
    : SimBackend({}, BoardDriver::Pacing::Line, BoardModel::Repeat::Once, std::move(replayPath)) {}

SimBackend::SimBackend(Scenario scenario, BoardDriver::Pacing pacing, BoardModel::Repeat repeat,
                       std::string replayPath)
    : m_replayPath(std::move(replayPath))
    , m_model(std::move(scenario), repeat)
    , m_driver(m_model, pacing,
               {[this](std::string_view bytes, std::chrono::steady_clock::time_point due) {
                    // The due times are the simulated line's own: a quiet between them is
                    // the line's, however late the timer that hands them over ran.
                    lineQuietUntil(due);
                    received(bytes, arrivalAt(due));
                },
                [this](bool) { notify(CommEvent::kCtsChange); },
                {},
                {}}) {}

SimBackend::~SimBackend() {
    // Called here because virtual calls still reach this class's closePort() while its own
    // destructor runs, and the driver still exists.
    close();
}

void SimBackend::openPort() {
    // Comes before start(), so a file that cannot be played throws without the driver having been
    // started.
    if (!m_replayPath.empty())
        m_model.setScenario(readReplayFile(m_replayPath, 1.0));
    m_driver.start();
}

void SimBackend::closePort() noexcept {
    m_driver.stop();
}

void SimBackend::catchUp() {
    m_driver.catchUp();
}

void SimBackend::setDtr(bool high) {
    m_driver.setDtr(high);
}

void SimBackend::write(std::string_view bytes) {
    if (!m_driver.running())
        return;
    m_driver.write(bytes);
    if (!bytes.empty())
        sendAfterLineTime(bytes.size());
}

} // namespace korvex
