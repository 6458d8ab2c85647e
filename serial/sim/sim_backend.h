#pragma once

#include "serial/port_backend.h"
#include "serial/sim/board_driver.h"
#include "serial/sim/board_model.h"

#include <memory>
#include <string>

namespace korvex {

/// The simulated board in process (`sim`): a BoardModel driven by the BoardDriver.
///
/// While open it sends the scenario in a loop, each report one character at a time at the
/// line's pace, into the framed receive buffer, so that reports reach the decoder the way a
/// real board's do; and it plays the board's side of the handshake: CTS rises
/// BoardModel::kCtsDelay after DTR goes high and falls when DTR goes low, each change a CTS
/// notification. A write is taken by the model and its send notification follows after the
/// time its bytes take at 9600 baud. While closed, DTR and writes do nothing.
///
/// Made with a recording's path (sim:FILE) it plays that recording back once instead, each
/// report at its recorded time after the open (serial/sim/replay_file.h), then stays quiet;
/// the file is read at each open, and the open fails (Failure) when it cannot be read or
/// is no recording. Nothing else here fails.
class SimBackend final : public PortBackend {
public:
    explicit SimBackend(Scenario scenario = builtInScenario(),
                        BoardDriver::Pacing pacing = BoardDriver::Pacing::Line);
    /// Plays the recording at `replayPath` at the line's pace.
    explicit SimBackend(std::string replayPath);
    ~SimBackend() override;

    void setDtr(bool high) override;
    void write(std::string_view bytes) override;

    /// The board, for tests: the frames it took, its line levels.
    const BoardModel& model() const { return m_model; }

private:
    void openPort() override;
    void closePort() noexcept override;
    void catchUp() override;

    SimBackend(Scenario scenario, BoardDriver::Pacing pacing, BoardModel::Repeat repeat,
               std::string replayPath);

    std::string m_replayPath;
    BoardModel m_model;
    BoardDriver m_driver;
};

} // namespace korvex
