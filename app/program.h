#pragma once

#include <array>
#include <memory>
#include <string>

namespace korvex {

class SerialPort;

/// What the program runs with, from its command line.
struct ProgramSetup {
    /// The port control `comInterface`, built from the port map, closed.
    std::unique_ptr<SerialPort> comInterface;
    /// What "Comm 1" and "Comm 2" stand for (a device path, rfc2217://HOST:PORT, sim).
    std::array<std::string, 2> portAddresses;
    /// The capture file; empty: none.
    std::string captureFile;
    /// The events file; empty: none.
    std::string eventsFile;
    /// The pcapng file; empty: none.
    std::string pcapFile;
};

/// Runs the program on the QApplication that exists: opens the capture and events files,
/// creates the main window (not shown), shows the splash, runs the start-up open, shows the main
/// window with "Comm 1" selected, and runs the event loop until no window of the program is open or
/// EXIT ends it. Returns the exit status:
/// - 1 when the capture file, the events file or the pcapng file cannot be opened (the
///   reason on stderr, no window opened; the same in an error box when neither stdin nor
///   stderr is a terminal, as when started from a desktop's menu, and the platform has a
///   display);
/// - 1 when the start-up open fails: "korvex: cannot open Comm 1 (DEVICE): DESCRIPTION
///   (NUMBER)" on stderr, with a hint for EACCES, and the same in an error box unless the
///   platform has no display (offscreen, minimal); the main window is never shown;
/// - 0 on SIGTERM or SIGINT, which end the event loop as EXIT does; once the windows are
///   deleted (the port and the files closed) one line on stderr says so;
/// - otherwise the event loop's status.
/// The splash and information windows still open at the end are deleted.
int runProgram(ProgramSetup setup);

/// The start-up failure report for port 1 standing for `device` (without the "korvex: "
/// prefix of stderr); for EACCES a second line says how to get access.
std::string startupFailureText(const std::string& device, int number,
                               const std::string& description);

} // namespace korvex
