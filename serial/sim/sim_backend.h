#pragma once

#include "serial/port_backend.h"
#include "serial/sim/board_driver.h"
#include "serial/sim/board_model.h"

#include <memory>

namespace korvex {

/// The simulated board in process (`sim`): a BoardModel driven by the BoardDriver.
///
/// While open it sends the scenario in a loop, each report one character at a time at the
/// line's pace, into the framed receive buffer, so that reports reach the decoder the way a
/// real board's do; and it plays the board's side of the handshake: CTS rises
/// BoardModel::kCtsDelay after DTR goes high and falls when DTR goes low, each change a CTS
/// notification. A write is taken by the model and its send notification follows after the
/// time its bytes take at 9600 baud. Nothing here fails; while closed, DTR and writes do
/// nothing.
class SimBackend final : public PortBackend {
public:
    explicit SimBackend(Scenario scenario = builtInScenario(),
                        BoardDriver::Pacing pacing = BoardDriver::Pacing::Line);
    ~SimBackend() override;

    void setDtr(bool high) override;
    void write(std::string_view bytes) override;

    /// The board, for tests: the frames it took, its line levels.
    const BoardModel& model() const { return m_model; }

private:
    void openPort() override;
    void closePort() noexcept override;
    void catchUp() override;

    BoardModel m_model;
    BoardDriver m_driver;
};

} // namespace korvex
