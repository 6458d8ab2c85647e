#pragma once

#include "serial/port_backend.h"
#include "serial/sim/board_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace korvex::soak {

/// What the boards of one run passed on, over every open of the port.
struct BoardTally {
    std::int64_t chunks = 0;     ///< how many reports to pass on in all
    std::int64_t reports = 0;    ///< passed on so far
    std::int64_t mismatches = 0; ///< reports that did not come out of the port as sent
    /// How many reports had been passed on at each open; the board starts its scenario over.
    std::vector<std::int64_t> openedAt;

    bool finished() const { return reports == chunks; }
};

/// A board that sends the reports of `scenario` whole, each at least kReportSpacing after the
/// one before (more than the port control's report gap, which the run sets to its smallest,
/// so that the framer never runs two together), from the scenario's start at each open, until
/// `tally` holds its chunks, and nothing after them.
class FiniteBoard final : public PortBackend {
public:
    static constexpr std::chrono::milliseconds kReportSpacing{2};

    FiniteBoard(Scenario scenario, BoardTally& tally);
    ~FiniteBoard() override;

    void setDtr(bool) override {}
    void write(std::string_view) override {}

private:
    void openPort() override;
    void closePort() noexcept override;
    void sendNext();

    Scenario m_scenario;
    BoardTally& m_tally;
    std::size_t m_step = 0;
    /// When the last report was passed on; the next one is due kReportSpacing later.
    Clock::time_point m_lastSent{};
    std::unique_ptr<QTimer> m_timer;
};

} // namespace korvex::soak
