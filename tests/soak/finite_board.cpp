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
    // One shot at a time, armed after each report: a periodic timer that fired late catches up
    // with its next shot, which can then come well within the report gap.
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { sendNext(); });
    m_lastSent = Clock::now();
    m_timer->start(kReportSpacing);
}

void FiniteBoard::closePort() noexcept {
    m_timer.reset();
}

void FiniteBoard::sendNext() {
    if (m_tally.finished() || m_scenario.empty())
        return;
    const Clock::time_point now = Clock::now();
    const auto early = m_lastSent + kReportSpacing - now;
    if (early > Clock::duration::zero()) {
        m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(early));
        return;
    }
    // The line was quiet since the last report: that one is complete whenever the gap timer
    // would have run.
    lineQuietUntil(now);
    received(m_scenario[m_step].report, arrivalAt(now));
    m_lastSent = now;
    m_step = (m_step + 1) % m_scenario.size();
    ++m_tally.reports;
    m_timer->start(kReportSpacing);
}

} // namespace korvex::soak
