#include "ui/bus_traffic.h"

#include "bus/frame_explainer.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <new>

namespace korvex {

using namespace std::chrono_literals;

namespace {

bool sameTable(const ValueTable& a, const ValueTable& b) {
    if (a.values != b.values || a.setup.has_value() != b.setup.has_value())
        return false;
    if (!a.setup)
        return true;
    return a.setup->featureLevel == b.setup->featureLevel &&
           a.setup->currencyCode == b.setup->currencyCode && a.setup->scaling == b.setup->scaling &&
           a.setup->decimals == b.setup->decimals;
}

bool sameTables(const ValueTables& a, const ValueTables& b) {
    return sameTable(a.coins, b.coins) && sameTable(a.bills, b.bills);
}

} // namespace

BusTraffic::BusTraffic(QObject* parent)
    : QObject(parent)
    , m_tables{m_state.values()}
    , m_quietTimer(new QTimer(this)) {
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setTimerType(Qt::PreciseTimer);
    connect(m_quietTimer, &QTimer::timeout, this, &BusTraffic::endQuietConditions);
}

void BusTraffic::awaitQuietEnd() {
    const std::optional<BusState::Time> end = m_state.nextQuietEnd();
    if (!end) {
        m_quietTimer->stop();
        return;
    }
    const auto now = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()));
    // A condition ends once its device has been quiet for longer than the timeout; a wall
    // clock set back makes the wait no longer than one timeout.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*end - now) + 1ms;
    m_quietTimer->start(std::clamp(wait, 0ms, kConditionTimeout + 1ms));
}

void BusTraffic::endQuietConditions() {
    const auto now = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()));
    const bool ended = m_state.endQuietConditions(now);
    awaitQuietEnd();
    if (ended)
        emit conditionsEnded();
}

void BusTraffic::received(BusEvent& report) noexcept {
    try {
        report.explanation = m_state.observe(report.bytes, report.arrival.wall);
    } catch (const std::bad_alloc&) {
        // Without memory for the explanation the report is recorded unexplained.
    }
    try {
        if (m_state.lastReportCountedMoney())
            report.totals = m_state.money().totals;
    } catch (const std::bad_alloc&) {
        // Without memory for the totals the event goes out without them.
    }
    store(report);
    awaitQuietEnd();
    // A SETUP reply adopted new values: the rows from now on are explained with them.
    if (!sameTables(m_state.values(), m_tables.back())) {
        try {
            if (m_tables.size() < kMaxTableVersions)
                m_tables.push_back(m_state.values());
            else
                m_tables.back() = m_state.values();
        } catch (const std::bad_alloc&) {
            m_tables.back() = m_state.values();
        }
    }
    emit recorded(report);
}

void BusTraffic::sent(BusEvent& frame) noexcept {
    frame.explanation.device = Device::Cashless1;
    try {
        frame.explanation = explainFrame(frame.bytes);
    } catch (const std::bad_alloc&) {
        // Without memory for the explanation the frame is recorded unexplained.
    }
    store(frame);
    emit recorded(frame);
}

void BusTraffic::store(const BusEvent& event) noexcept {
    try {
        m_store.append(event, static_cast<std::uint16_t>(m_tables.size() - 1));
    } catch (const std::bad_alloc&) {
        // The event log keeps the report; only the monitor's copy is missing.
    }
}

std::string BusTraffic::explanation(std::size_t row) const {
    const BusMonitorStore::Head& head = m_store.head(row);
    if (head.direction == Direction::Sent)
        return explainFrame(m_store.raw(row)).summary;
    return explainReport(m_store.raw(row), m_tables[head.tables]).summary;
}

} // namespace korvex
