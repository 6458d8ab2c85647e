/*
 * Holds two independent pieces of board state: a position in the scenario that hands out steps,
 * and a DTR/CTS handshake that gathers written bytes into a frame. Both move only when called, so
 * the caller supplies all timing.
 */
#include "serial/sim/board_model.h"

#include <utility>

namespace korvex {

using namespace std::chrono_literals;

Scenario builtInScenario() {
    return {
        {400ms, "08 50 06"}, {300ms, "08 51 08"}, {350ms, "08 52 06"}, {500ms, "30 80 09"},
        {300ms, "08 0A"},    {400ms, "08 50 00"}, {300ms, "08 51 00"}, {450ms, "08 90 06"},
        {300ms, "08 50 05"}, {350ms, "30 03"},    {600ms, "30 82 09"}, {300ms, "08 70 00"},
        {400ms, "08 42 4B"}, {300ms, "08 44 00"}, {350ms, "30 0F"},    {500ms, "30 84 09"},
        {300ms, "08 91 08"}, {400ms, "08 40 4C"}, {300ms, "08 01"},    {450ms, "30 0B"},
        {350ms, "08 52 00"}, {600ms, "30 81 09"},
    };
}

BoardModel::BoardModel(Scenario scenario, Repeat repeat)
    : m_scenario(std::move(scenario))
    , m_repeat(repeat) {}

const ScenarioStep* BoardModel::nextStep() {
    if (m_nextStep == m_scenario.size()) {
        if (m_repeat == Repeat::Once)
            return nullptr;
        m_nextStep = 0;
    }
    // An empty looping scenario gets past the wrap above with index 0 and must stop before the
    // indexing below.
    if (m_scenario.empty())
        return nullptr;
    m_startsPass = m_nextStep == 0;
    return &m_scenario[m_nextStep++];
}

bool BoardModel::setDtr(bool high) {
    if (high == m_dtr)
        return false;
    m_dtr = high;
    if (high)
        return true;
    // If DTR drops before the delay has elapsed, CTS is still low and this changes nothing: no
    // listener call, no frame.
    setCts(false);
    return false;
}

void BoardModel::ctsDelayElapsed() {
    if (m_dtr)
        setCts(true);
}

void BoardModel::write(std::string_view bytes) {
    if (m_cts)
        m_frame += bytes;
}

void BoardModel::reset() {
    m_dtr = false;
    m_cts = false;
    m_frame.clear();
    m_nextStep = 0;
}

void BoardModel::setCts(bool high) {
    if (high == m_cts)
        return;
    m_cts = high;
    if (m_listener.onCts)
        m_listener.onCts(high);
    if (high || m_frame.empty())
        return;
    // Stored and counted before onFrame runs, so a listener that asks the model already finds this
    // frame there.
    m_lastFrame = std::exchange(m_frame, {});
    ++m_frameCount;
    if (m_listener.onFrame)
        m_listener.onFrame(m_lastFrame);
}

} // namespace korvex
