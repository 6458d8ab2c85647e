#pragma once

#include "board_model.h"
#include "port_backend.h"

#include <memory>
#include <string>

class QObject;
class QTimer;

namespace korvex {

/// The simulated board in process (`sim`): a BoardModel driven by Qt timers.
///
/// While open it sends the scenario in a loop, one report per receive event, and plays the
/// board's side of the handshake: CTS rises BoardModel::kCtsDelay after DTR goes high and
/// falls when DTR goes low, each change a CTS event. A write is taken by the model and its
/// send event follows after the time its bytes take at 9600 baud. Nothing here fails; while
/// closed, DTR and writes do nothing.
class SimBackend final : public PortBackend {
public:
    explicit SimBackend(Scenario scenario = builtInScenario());
    ~SimBackend() override;

    void open() override;
    void close() noexcept override;
    void setDtr(bool high) override;
    void write(std::string_view bytes) override;
    void readInto(std::string& out, std::size_t max) override;

    /// The board, for tests: the frames it took, its line levels.
    const BoardModel& model() const { return m_model; }

private:
    void scheduleNextReport();
    void post(std::int16_t code);

    BoardModel m_model;
    std::string m_received;
    /// Parent of the timers and target of posted events; exists while open, so that closing
    /// drops everything still pending.
    std::unique_ptr<QObject> m_context;
    QTimer* m_ctsTimer = nullptr;
};

} // namespace korvex
