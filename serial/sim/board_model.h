#pragma once

#include "bus/hex_digits.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

/// One step of the board's traffic: after `pause` of quiet the board sends `report`, one
/// report per chunk, without a line end. A step of a recording played back has `at` instead:
/// the report is due that long after the pass through the scenario began.
struct ScenarioStep {
    std::chrono::milliseconds pause;
    std::string report;
    std::optional<std::chrono::nanoseconds> at = std::nullopt;
};

/// The reports the board sends, in order; played in a loop.
using Scenario = std::vector<ScenarioStep>;

/// The built-in loop: coin and bill credits at several tube levels, dispenses, rejects,
/// statuses of the changer and the validator, and a few reports that no code table knows,
/// a few hundred milliseconds apart.
Scenario builtInScenario();

/// The interface board and the bus behind it, without timers: the driver (the in-process
/// simulated port, the RFC 2217 server tool) owns the clock and calls in.
///
/// Handshake: DTR going high asks the driver to call ctsDelayElapsed() kCtsDelay later, which
/// raises CTS if DTR is still high. Bytes written while CTS is high make up the frame; DTR
/// going low drops CTS and completes the frame. Bytes written while CTS is low are ignored.
class BoardModel {
public:
    /// How long after DTR goes high the board raises CTS.
    static constexpr std::chrono::milliseconds kCtsDelay{5};

    /// Told of every CTS change and of every frame the board took (frames that are not empty).
    /// Called from inside the model's calls.
    struct Listener {
        std::function<void(bool high)> onCts;
        std::function<void(const std::string& frame)> onFrame;
    };

    /// Whether the scenario starts again after its last step.
    enum class Repeat { Loop, Once };

    explicit BoardModel(Scenario scenario = builtInScenario(), Repeat repeat = Repeat::Loop);

    void setListener(Listener listener) { m_listener = std::move(listener); }

    /// The next step of the scenario, going round in a loop (Repeat::Once: nullptr after the
    /// last); nullptr when the scenario is empty.
    const ScenarioStep* nextStep();
    /// Whether the step nextStep() gave last is the scenario's first: a pass begins.
    bool stepStartsPass() const { return m_startsPass; }
    /// Plays `scenario` from the next reset() on.
    void setScenario(Scenario scenario) { m_scenario = std::move(scenario); }

    /// DTR from the PC. Returns true when the driver is to call ctsDelayElapsed() after
    /// kCtsDelay (DTR went from low to high). DTR going low drops CTS and completes the frame.
    bool setDtr(bool high);
    /// Raises CTS when DTR is high and CTS is low; does nothing otherwise.
    void ctsDelayElapsed();
    /// Bytes from the PC: part of the frame while CTS is high, ignored otherwise.
    void write(std::string_view bytes);
    /// Back to the state of a port just opened: DTR and CTS low, no frame in progress, the
    /// scenario at its start. The frame count and the last frame stay. Tells no listener.
    void reset();

    bool dtr() const { return m_dtr; }
    bool cts() const { return m_cts; }
    /// How many frames completed, and the last of them (empty before the first); the frames
    /// themselves go to the listener, so a board left running for days holds one.
    std::size_t frameCount() const { return m_frameCount; }
    const std::string& lastFrame() const { return m_lastFrame; }

private:
    void setCts(bool high);

    Scenario m_scenario;
    Repeat m_repeat;
    std::size_t m_nextStep = 0;
    bool m_startsPass = false;
    Listener m_listener;
    bool m_dtr = false;
    bool m_cts = false;
    std::string m_frame;
    std::string m_lastFrame;
    std::size_t m_frameCount = 0;
};

} // namespace korvex
