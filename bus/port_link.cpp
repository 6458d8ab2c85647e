/*
 * Runs the send handshake and the event dispatch of the serial link. A response action stores its
 * frame, raises DTR and starts a timer; the frame goes out later, when `OnComm` sees a CTS change,
 * and a send event then lowers DTR again. `OnComm` looks the event code up in a constant table and
 * runs that row's action. Failures of the port or the log end as error lines, except in
 * `startupOpen`, which lets them propagate, and `selectPort`, which drops them. The pending frame
 * is the state shared by the actions and the dispatch.
 */
#include "bus/port_link.h"

#include "bus/comm_event.h"
#include "bus/error_line.h"
#include "bus/event_log.h"
#include "bus/failure.h"
#include "bus/line_errors.h"
#include "bus/one_shot_timer.h"
#include "bus/receive_path.h"
#include "bus/response_actions.h"
#include "bus/serial_port.h"

#include <array>
#include <cerrno>
#include <new>
#include <string_view>

namespace korvex {

namespace {

enum class Action { None, Log, WriteOutput, Receive, LowerDtr };

struct DispatchRow {
    std::int16_t code;
    Action action;
};

// Compared in this order; the first equal code decides. A Log row logs its line of
// bus/line_errors.h.
constexpr std::array<DispatchRow, 14> kDispatchTable{{
    {CommEvent::kBreak, Action::None},
    {CommEvent::kCtsTimeout, Action::Log},
    {CommEvent::kDsrTimeout, Action::Log},
    {CommEvent::kFramingError, Action::Log},
    {CommEvent::kOverrun, Action::Log},
    {CommEvent::kReceiveOverflow, Action::Log},
    {CommEvent::kParityError, Action::Log},
    {CommEvent::kTransmitFull, Action::None},
    {CommEvent::kCdChange, Action::None},
    {CommEvent::kCtsChange, Action::WriteOutput},
    {CommEvent::kDsrChange, Action::None},
    {CommEvent::kRing, Action::None},
    {CommEvent::kReceive, Action::Receive},
    {CommEvent::kSend, Action::LowerDtr},
}};

// Checks both directions at compile time: a Log row without a text in `lineErrorText` stops the
// build, and so does a row with such a text and another action. A new line error therefore needs
// its row and its text together.
static_assert(
    [] {
        for (const DispatchRow& row : kDispatchTable) {
            if ((row.action == Action::Log) == lineErrorText(row.code).empty())
                return false;
        }
        return true;
    }(),
    "the Log rows are the line errors");

} // namespace

PortLink::PortLink(SerialPort& comInterface, EventLog& log, ReceivePath& receivePath,
                   OneShotTimer& ctsWait)
    : m_port(comInterface)
    , m_log(log)
    , m_receivePath(receivePath)
    , m_ctsWait(ctsWait) {}

PortLink::~PortLink() {
    // The timer outlives the link; its pending call must not reach a link that is gone.
    m_ctsWait.stop();
}

void PortLink::startupOpen() {
    m_port.setCommPort(1);
    m_port.setPortOpen(true);
}

void PortLink::selectPort(std::int16_t n) noexcept {
    // Stopped before the port is touched, so the wait ends even if a later step fails.
    m_ctsWait.stop();
    try {
        m_port.setPortOpen(false);
        m_port.setCommPort(n);
        m_port.setPortOpen(true);
        m_port.setDTREnable(false);
    } catch (const Failure&) {
        // The operator sees the port's state in what arrives; a failed selection is silent.
    }
}

void PortLink::OnComm() noexcept {
    // Stays 0 when reading the event fails; the search below still runs with that value. A code
    // without a row does nothing.
    std::int16_t code = 0;
    try {
        code = m_port.commEvent();
    } catch (const Failure& failure) {
        appendErrorLine(m_log, kCommunicationsErrorPrefix, failure);
    }

    for (const DispatchRow& row : kDispatchTable) {
        if (row.code != code)
            continue;
        try {
            switch (row.action) {
            case Action::None:
                break;
            case Action::Log:
                m_log.append(lineErrorText(row.code));
                break;
            case Action::WriteOutput:
                // Comes before the check for an empty frame and before the write, so a CTS change
                // ends the wait even when nothing is written or the write fails.
                m_ctsWait.stop();
                // Before the first action there is no frame: nothing goes out, nothing is told.
                if (m_MDB_output_string.empty())
                    break;
                m_port.setOutput(m_MDB_output_string);
                // Reached only when `setOutput` did not throw, so a failed write is logged but not
                // told as sent.
                tellOutputWritten();
                break;
            case Action::Receive:
                m_receivePath.ProcessReceived();
                break;
            case Action::LowerDtr:
                m_port.setDTREnable(false);
                break;
            }
        } catch (const Failure& failure) {
            appendErrorLine(m_log, kCommunicationsErrorPrefix, failure);
        }
        return;
    }
}

// Copies the frame instead of moving it, since the next CTS change writes the same bytes again.
void PortLink::tellOutputWritten() noexcept {
    if (!m_onOutputWritten)
        return;
    BusEvent frame;
    frame.port = m_port.commPort();
    frame.arrival = arrivalNow();
    frame.direction = Direction::Sent;
    try {
        frame.bytes = m_MDB_output_string;
    } catch (const std::bad_alloc&) {
        // The frame went out; only its record is missing.
        return;
    }
    m_onOutputWritten(frame);
}

void PortLink::sendJustReset() noexcept {
    respond(kJustResetAction);
}

void PortLink::respondToSetup() noexcept {
    respond(kSetupReplyAction);
}

void PortLink::respondToRequestId() noexcept {
    respond(kPeripheralIdAction);
}

// The frame is stored before DTR is raised, because a CTS change writes whatever is pending at
// that moment. Raising DTR and logging have a try block each, so one failing does not keep the
// other from running.
void PortLink::respond(const ResponseAction& action) noexcept {
    m_MDB_output_string.assign(action.frame);
    // Cleared for each action, so that an earlier ENOTTY does not shape the text of this action's
    // timeout.
    m_noModemLines = false;
    try {
        m_port.setDTREnable(true);
    } catch (const Failure& failure) {
        // A pseudo-terminal, for one, refuses the modem-line calls with ENOTTY.
        m_noModemLines = failure.number() == ENOTTY;
        appendErrorLine(m_log, action.errorPrefix, failure);
    }
    // Started even when raising DTR failed, so the operator still learns that the frame is
    // waiting. Capturing `this` relies on the destructor stopping the timer.
    m_ctsWait.start(kCtsWait, [this] { reportNoCtsChange(); });
    try {
        m_log.append(action.logLine);
    } catch (const Failure& failure) {
        appendErrorLine(m_log, action.errorPrefix, failure);
    }
}

void PortLink::reportNoCtsChange() noexcept {
    const char* description =
        m_noModemLines ? "No CTS change from the board in 3 s; the port has no modem lines "
                         "(DTR/CTS); the frame is still waiting"
                       : "No CTS change from the board in 3 s; the frame is still waiting";
    appendErrorLine(m_log, kCommunicationsErrorPrefix, Failure(kNoCtsChange, description));
}

} // namespace korvex
