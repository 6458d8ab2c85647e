/*
 * Ties each canned frame to its log line and error prefix.
 */
#include "bus/response_actions.h"

#include "bus/response_frames.h"

namespace korvex {

// The header's extern declarations give these const objects external linkage; without them other
// files could not link to them.
const ResponseAction kJustResetAction{kJustResetFrame, "Just reset", "Error Sending Just Reset, "};
const ResponseAction kSetupReplyAction{kSetupReplyFrame, "Respond to setup",
                                       "Error In responding to setup, "};
const ResponseAction kPeripheralIdAction{kPeripheralIdFrame, "Respond to Request ID",
                                         "Error In responding to Request ID, "};

} // namespace korvex
