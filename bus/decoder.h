#pragma once

#include "bus/bus_event.h"
#include "bus/code_tables.h"
#include "bus/failure_numbers.h"
#include "bus/receive_path.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvex {

class DebuggingValues;
class EventLog;
class Failure;
class SerialPort;

/// A denomination's result: the row text of the credit row that last named it (empty at
/// start) and how many credit rows named it (0 at start, never above 32,767).
struct DenominationRow {
    std::string rowText;
    std::int16_t tally = 0;
};

/// Number and description of the error line logged when a tally already stands at 32,767.
inline constexpr std::int32_t kTallyOverflowNumber = failureNumber(OwnFailure::TallyOverflow);
inline constexpr std::string_view kTallyOverflowDescription = "Overflow";

/// After this many passes in a row that took no character (the read of Input failed or came
/// back empty while InBufferCount said characters wait), ProcessReceived returns; what still
/// waits is taken at the next receive notification.
inline constexpr int kMaxPassesWithoutCharacters = 3;

/// With a yield handler set, ProcessReceived works this long at most (plus the pass it is in)
/// before it lets the event loop run; sooner when a CTS change waits.
inline constexpr std::chrono::milliseconds kReceiveSlice{10};

/// The received-traffic decoder: drains the port, logs every report as read, explains the
/// reports whose code head a table row knows, and publishes three debugging values per
/// report. A report's raw line and the message of its row go to the log with the report's
/// arrival (EventLog::appendReceived); its error lines are logged plainly. Each report taken
/// becomes one BusEvent, handed on by reference (setOnReport).
class Decoder : public ReceivePath {
public:
    Decoder(SerialPort& comInterface, EventLog& log, DebuggingValues& values);

    /// Runs receive passes while InBufferCount is above 0 (or until it yields, see
    /// setOnYield). One pass: read Input (the report);
    /// take its code head (the first eight characters, spaces trimmed at both ends); pause;
    /// append the report unchanged; look the head up and let the matching row act; then set
    /// debugging row 0 to InBufferCount, row 1 to InputLen, row 2 to what is waiting
    /// (waitingInput, which takes nothing: the next pass reads, logs and explains it).
    ///
    /// A failing step appends an error line ("Communications Error, ...") and the pass goes on;
    /// what that step would have set keeps its value. A failed count read at the start of a
    /// pass ends the notification. A failed report read leaves the pass without a report: no
    /// pause, raw line or lookup, only the debugging update. Every character read is in a raw
    /// line, unless the list refused that write (which is logged).
    void ProcessReceived() noexcept override;

    /// The status text of the dispense or status row that acted last; empty at start.
    const std::string& statusText() const { return m_statusText; }
    /// The result of one denomination.
    const DenominationRow& denominationRow(Denomination denomination) const {
        return m_denominations[static_cast<std::size_t>(denomination)];
    }
    /// The credit value of the credit row that acted last; 0 before any did.
    float creditValue() const { return m_creditValue; }

    /// Lets ProcessReceived yield: once a call has run passes for kReceiveSlice, or a pass
    /// ends with the port's ctsChangeWaiting() true (the handshake must not wait for the
    /// slice), it calls `onYield` after that pass and returns, leaving what still waits in the
    /// port. Every call runs at least one pass when characters wait. The handler
    /// must run ProcessReceived again after the event loop has run: the port does not announce
    /// those characters again. It must not throw. Without a handler a call drains the port.
    void setOnYield(std::function<void()> onYield) { m_onYield = std::move(onYield); }

    /// Called after every row that acted, once its results are set. The handler must not
    /// throw anything but Failure, which is logged as an error line.
    void setOnResultsChanged(std::function<void()> handler) {
        m_onResultsChanged = std::move(handler);
    }

    /// Called once per report read, after its raw line and the message of the row that acted
    /// were appended, with the report as a BusEvent: the port's CommPort at the take, its
    /// arrival (the port's inputArrival()), Direction::Received, the bytes Input gave (moved,
    /// not copied) and the fixed row that acted (none when no row did); explanation and
    /// totals are left to the handler, which may fill them in. The handler must not throw.
    using OnReport = std::function<void(BusEvent& report)>;
    void setOnReport(OnReport handler) { m_onReport = std::move(handler); }

private:
    /// Runs one pass after a count above 0; returns whether any character was read.
    bool runPass();
    void act(const CreditRow& row);
    void act(const StatusRow& row);
    void notifyResultsChanged();
    void publishDebuggingValues();
    void appendReportLine(std::string_view line);
    void publish(int row, std::string_view text);
    void reportFailure(const Failure& failure);

    SerialPort& m_port;
    EventLog& m_log;
    DebuggingValues& m_values;
    std::string m_statusText;
    std::array<DenominationRow, kDenominationCount> m_denominations{};
    float m_creditValue = 0.0f;
    std::function<void()> m_onResultsChanged;
    std::function<void()> m_onYield;
    OnReport m_onReport;
    /// The arrival of the report being handled: its raw line and message are logged with it.
    Arrival m_reportArrival{};
};

} // namespace korvex
