/*
 * Fetches the driver's counts for a tty with one ioctl and copies them into the program's own
 * struct.
 */
#include "serial/tty/tty_counters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace korvex {

int readTtyCounters(int fd, LineCounters& out) {
    serial_icounter_struct counts{};
    if (ioctl(fd, TIOCGICOUNT, &counts) != 0)
        return errno;
    // The kernel's fields are signed; the cast turns -2147483648 into 2147483648, the step after
    // 2147483647, so unsigned differences stay right.
    out.cts = static_cast<std::uint32_t>(counts.cts);
    out.dsr = static_cast<std::uint32_t>(counts.dsr);
    out.rng = static_cast<std::uint32_t>(counts.rng);
    out.dcd = static_cast<std::uint32_t>(counts.dcd);
    out.frame = static_cast<std::uint32_t>(counts.frame);
    out.overrun = static_cast<std::uint32_t>(counts.overrun);
    out.parity = static_cast<std::uint32_t>(counts.parity);
    out.brk = static_cast<std::uint32_t>(counts.brk);
    out.bufOverrun = static_cast<std::uint32_t>(counts.buf_overrun);
    return 0;
}

} // namespace korvex
