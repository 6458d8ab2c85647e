#include "finite_board.h"

#include "bus/comm_event.h"

#include <limits>

namespace korvex::soak {

FiniteBoard::FiniteBoard(std::unique_ptr<PortBackend> board, Scenario scenario, BoardTally& tally)
    : m_board(std::move(board))
    , m_scenario(std::move(scenario))
    , m_tally(tally) {
    m_board->setEventSink([this](std::int16_t code) { onBoardEvent(code); });
}

void FiniteBoard::open() {
    m_board->open();
    m_step = 0;
    m_tally.openedAt.push_back(m_tally.reports);
}

void FiniteBoard::close() noexcept {
    m_board->close();
}

void FiniteBoard::setDtr(bool high) {
    m_board->setDtr(high);
}

void FiniteBoard::write(std::string_view bytes) {
    m_board->write(bytes);
}

void FiniteBoard::readInto(std::string& out, std::size_t max) {
    const std::size_t taken = std::min(max, m_held.size());
    out.append(m_held, 0, taken);
    m_held.erase(0, taken);
}

void FiniteBoard::onBoardEvent(std::int16_t code) {
    if (code != CommEvent::kReceive) {
        emitEvent(code);
        return;
    }
    if (m_tally.finished())
        return; // what the board sends after the last chunk stays with it
    std::string report;
    m_board->readInto(report, std::numeric_limits<std::size_t>::max());
    if (report != m_scenario[m_step].report)
        ++m_tally.mismatches;
    m_step = (m_step + 1) % m_scenario.size();
    ++m_tally.reports;
    m_held += report;
    emitEvent(code);
}

} // namespace korvex::soak
