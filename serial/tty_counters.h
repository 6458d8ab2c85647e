#pragma once

#include "modem_event_counter.h"

namespace korvex {

/// Reads the tty's interrupt counters (TIOCGICOUNT) into `out`. Returns 0, or the errno of a
/// refused ioctl, leaving `out` as it was.
int readTtyCounters(int fd, LineCounters& out);

} // namespace korvex
