#pragma once

#include <string>
#include <string_view>

namespace korvex {

class EventLog;
class SerialPort;

/// One response button: the frame it prepares, the line it logs, the prefix of its error lines.
struct ResponseAction {
    std::string_view frame;
    std::string_view logLine;
    std::string_view errorPrefix;
};

/// `enablecardreader`: Just Reset.
extern const ResponseAction kJustResetAction;
/// `diablecardreader`: the Setup reply.
extern const ResponseAction kSetupReplyAction;
/// `PollCardReader`: the Peripheral ID.
extern const ResponseAction kPeripheralIdAction;

/// Replaces `MDB_output_string` with the action's frame, raises DTR, logs the action's line.
/// A failing step appends an error line with the action's prefix and the next step still
/// runs. Does not look at whether the port is open.
void runResponseAction(const ResponseAction& action, std::string& MDB_output_string,
                       SerialPort& comInterface, EventLog& log) noexcept;

} // namespace korvex
