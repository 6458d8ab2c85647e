#include "bus_state.h"

namespace korvex {

BusState::BusState()
    : m_values(ValueTables::assumed()) {}

ReportExplanation BusState::observe(std::string_view report, Time) {
    return explainReport(report, m_values);
}

std::optional<unsigned> BusState::tubeCount(unsigned coinType) const noexcept {
    return coinType < kTypeCount ? m_tubeCounts[coinType] : std::nullopt;
}

const TypeTally& BusState::coinTally(unsigned coinType) const noexcept {
    static const TypeTally kEmpty{};
    return coinType < kTypeCount ? m_coinTallies[coinType] : kEmpty;
}

const TypeTally& BusState::billTally(unsigned billType) const noexcept {
    static const TypeTally kEmpty{};
    return billType < kTypeCount ? m_billTallies[billType] : kEmpty;
}

const DeviceCondition& BusState::condition(Device device) const noexcept {
    return m_conditions[static_cast<std::size_t>(device)];
}

std::uint64_t BusState::statusEvents(Device device, unsigned code) const noexcept {
    return code < 256 ? m_statusEvents[static_cast<std::size_t>(device)][code] : 0;
}

MoneySummary BusState::money() const {
    return {};
}

void BusState::takeItem(DeviceCondition&, Device, const ReportItem&, std::vector<unsigned>&, Time) {
}

} // namespace korvex
