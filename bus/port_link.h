#pragma once

#include "bus/bus_event.h"
#include "bus/failure_numbers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace korvex {

class EventLog;
class OneShotTimer;
class ReceivePath;
class SerialPort;
struct ResponseAction;

/// Number of the error line that says a raised DTR got no CTS change from the board.
inline constexpr std::int32_t kNoCtsChange = failureNumber(OwnFailure::NoCtsChange);
/// How long a response action waits for a CTS change before that line.
inline constexpr std::chrono::milliseconds kCtsWait{3000};

/// The serial link of the main window: start-up open, port selection, notification dispatch,
/// the send handshake and the three response actions. Holds the pending output
/// `MDB_output_string`; works on the port, the log, the receive path and the timer, which the
/// main window owns and which outlive the link.
class PortLink {
public:
    /// `ctsWait` times the wait for a CTS change after each response action.
    PortLink(SerialPort& comInterface, EventLog& log, ReceivePath& receivePath,
             OneShotTimer& ctsWait);
    ~PortLink();

    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    /// Sets CommPort to 1 and opens the port. Catches nothing: a Failure propagates.
    void startupOpen();

    /// Closes the port, selects port `n`, opens it and lowers DTR. The first failing step
    /// ends the selection silently (nothing logged), leaving the port as that step left it.
    /// The pending output stays; a wait for CTS ends (DTR goes low).
    void selectPort(std::int16_t n) noexcept;

    /// The OnComm handler: reads CommEvent and runs the one action of the dispatch table.
    /// Failures become error lines with the prefix "Communications Error, ". A CTS change
    /// ends the wait for CTS.
    void OnComm() noexcept;

    /// The response actions of the three buttons: `enablecardreader` (Just Reset),
    /// `diablecardreader` (the Setup reply), `PollCardReader` (the Peripheral ID). Each
    /// replaces the pending output with its frame, raises DTR and logs its line; a failing
    /// step appends an error line with the action's prefix and the next step still runs. None
    /// looks at whether the port is open. Each starts a wait of kCtsWait: when no CTS change
    /// has come by then, one error line "Communications Error, No CTS change from the board in
    /// 3 s; the frame is still waiting - 8030" is appended (when raising DTR failed with
    /// ENOTTY, "; the port has no modem lines (DTR/CTS)" stands before "; the frame"). The
    /// frame stays pending. A later action starts the wait afresh.
    void sendJustReset() noexcept;
    void respondToSetup() noexcept;
    void respondToRequestId() noexcept;

    /// The pending output: the frame that each CTS change writes; empty until an action, and
    /// while empty a CTS change writes nothing and tells no one (setOnOutputWritten).
    const std::string& MDB_output_string() const noexcept { return m_MDB_output_string; }

    /// Called once for each write of the pending output that the port took, with the frame as
    /// a BusEvent: the port's CommPort, the time after the write, Direction::Sent and a copy
    /// of the bytes (the pending output stays for the next CTS change); the explanation is
    /// left to the handler, which may fill it in. Without memory for the copy the write goes
    /// untold. The handler must not throw.
    using OnOutputWritten = std::function<void(BusEvent& frame)>;
    void setOnOutputWritten(OnOutputWritten handler) { m_onOutputWritten = std::move(handler); }

private:
    void respond(const ResponseAction& action) noexcept;
    void reportNoCtsChange() noexcept;
    void tellOutputWritten() noexcept;

    SerialPort& m_port;
    EventLog& m_log;
    ReceivePath& m_receivePath;
    OneShotTimer& m_ctsWait;
    std::string m_MDB_output_string;
    /// Raising DTR for the last action failed because the port has no modem lines.
    bool m_noModemLines = false;
    OnOutputWritten m_onOutputWritten;
};

} // namespace korvex
