#pragma once

#include <string_view>

namespace korvex {

/// One response button: the frame it prepares, the line it logs, the prefix of its error lines.
/// PortLink runs the three (sendJustReset, respondToSetup, respondToRequestId).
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

} // namespace korvex
