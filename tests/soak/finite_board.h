#pragma once

#include "serial/board_model.h"
#include "serial/port_backend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex::soak {

/// What the boards of one run passed on, over every open of the port.
struct BoardTally {
    std::int64_t chunks = 0;     ///< how many reports to pass on in all
    std::int64_t reports = 0;    ///< passed on so far
    std::int64_t mismatches = 0; ///< receive events that did not bring exactly the next report
    /// How many reports had been passed on at each open; the board starts its scenario over.
    std::vector<std::int64_t> openedAt;

    bool finished() const { return reports == chunks; }
};

/// Passes on reports of the simulated board behind it until `tally` holds its chunks, and
/// nothing after them, checking as it goes that each receive event of the board brings
/// exactly the next report of `scenario` (which the board plays from its start at each open).
class FiniteBoard final : public PortBackend {
public:
    FiniteBoard(std::unique_ptr<PortBackend> board, Scenario scenario, BoardTally& tally);

    void open() override;
    void close() noexcept override;
    void setDtr(bool high) override;
    void write(std::string_view bytes) override;
    void readInto(std::string& out, std::size_t max) override;

private:
    void onBoardEvent(std::int16_t code);

    std::unique_ptr<PortBackend> m_board;
    Scenario m_scenario;
    BoardTally& m_tally;
    std::size_t m_step = 0;
    std::string m_held;
};

} // namespace korvex::soak
