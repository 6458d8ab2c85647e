#include "port_link.h"

#include "comm_event.h"
#include "error_line.h"
#include "event_log.h"
#include "port_failure.h"
#include "receive_path.h"
#include "serial_port.h"

#include <array>
#include <string_view>

namespace korvex {

namespace {

enum class Action { None, Log, WriteOutput, Receive, LowerDtr };

struct DispatchRow {
    std::int16_t code;
    Action action;
    std::string_view text;
};

// Compared in this order; the first equal code decides.
constexpr std::array<DispatchRow, 14> kDispatchTable{{
    {CommEvent::kBreak, Action::None, {}},
    {CommEvent::kCtsTimeout, Action::Log, "CTS Timeout"},
    {CommEvent::kDsrTimeout, Action::Log, "DSR Timeout"},
    {CommEvent::kFramingError, Action::Log, "Framing Error"},
    {CommEvent::kOverrun, Action::Log, "Comm overrun, Data Lost"},
    {CommEvent::kReceiveOverflow, Action::Log, "Receive Buffer overflow"},
    {CommEvent::kParityError, Action::Log, "Parity Error"},
    {CommEvent::kTransmitFull, Action::None, {}},
    {CommEvent::kCdChange, Action::None, {}},
    {CommEvent::kCtsChange, Action::WriteOutput, {}},
    {CommEvent::kDsrChange, Action::None, {}},
    {CommEvent::kRing, Action::None, {}},
    {CommEvent::kReceive, Action::Receive, {}},
    {CommEvent::kSend, Action::LowerDtr, {}},
}};

} // namespace

PortLink::PortLink(SerialPort& comInterface, EventLog& log, ReceivePath& receivePath,
                   const std::string& MDB_output_string)
    : m_port(comInterface)
    , m_log(log)
    , m_receivePath(receivePath)
    , m_pendingOutput(MDB_output_string) {}

void PortLink::startupOpen() {
    m_port.setCommPort(1);
    m_port.setPortOpen(true);
}

void PortLink::selectPort(std::int16_t n) noexcept {
    try {
        m_port.setPortOpen(false);
        m_port.setCommPort(n);
        m_port.setPortOpen(true);
        m_port.setDTREnable(false);
    } catch (const PortFailure&) {
        // The operator sees the port's state in what arrives; a failed selection is silent.
    }
}

void PortLink::OnComm() noexcept {
    std::int16_t code = 0;
    try {
        code = m_port.commEvent();
    } catch (const PortFailure& failure) {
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
                m_log.append(row.text);
                break;
            case Action::WriteOutput:
                m_port.setOutput(m_pendingOutput);
                if (m_onOutputWritten)
                    m_onOutputWritten(m_pendingOutput);
                break;
            case Action::Receive:
                m_receivePath.ProcessReceived();
                break;
            case Action::LowerDtr:
                m_port.setDTREnable(false);
                break;
            }
        } catch (const PortFailure& failure) {
            appendErrorLine(m_log, kCommunicationsErrorPrefix, failure);
        }
        return;
    }
}

} // namespace korvex
