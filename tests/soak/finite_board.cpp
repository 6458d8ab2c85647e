#include "tests/soak/finite_board.h"

#include <QTimer>

namespace korvex::soak {

FiniteBoard::FiniteBoard(Scenario scenario, BoardTally& tally)
    : m_scenario(std::move(scenario))
    , m_tally(tally) {}

FiniteBoard::~FiniteBoard() {
    close();
}

void FiniteBoard::openPort() {
    m_step = 0;
    m_tally.openedAt.push_back(m_tally.reports);
    m_timer = std::make_unique<QTimer>();
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { sendNext(); });
    m_timer->start(kReportSpacing);
}

void FiniteBoard::closePort() noexcept {
    m_timer.reset();
}

void FiniteBoard::sendNext() {
    if (m_tally.finished() || m_scenario.empty()) {
        m_timer->stop();
        return;
    }
    received(m_scenario[m_step].report);
    m_step = (m_step + 1) % m_scenario.size();
    ++m_tally.reports;
}

} // namespace korvex::soak
