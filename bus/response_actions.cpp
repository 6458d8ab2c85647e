#include "response_actions.h"

#include "error_line.h"
#include "event_log.h"
#include "port_failure.h"
#include "response_frames.h"
#include "serial_port.h"

namespace korvex {

const ResponseAction kJustResetAction{kJustResetFrame, "Just reset", "Error Sending Just Reset, "};
const ResponseAction kSetupReplyAction{kSetupReplyFrame, "Respond to setup",
                                       "Error In responding to setup, "};
const ResponseAction kPeripheralIdAction{kPeripheralIdFrame, "Respond to Request ID",
                                         "Error In responding to Request ID, "};

void runResponseAction(const ResponseAction& action, std::string& MDB_output_string,
                       SerialPort& comInterface, EventLog& log) noexcept {
    MDB_output_string.assign(action.frame);
    try {
        comInterface.setDTREnable(true);
    } catch (const PortFailure& failure) {
        appendErrorLine(log, action.errorPrefix, failure);
    }
    try {
        log.append(action.logLine);
    } catch (const PortFailure& failure) {
        appendErrorLine(log, action.errorPrefix, failure);
    }
}

} // namespace korvex
