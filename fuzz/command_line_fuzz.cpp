// Drives the command line with arbitrary arguments (the fuzz input split at zero bytes) and
// checks that the result is well-formed: an error has a one-line reason and prints it with the
// usage and status 2; a run carries ports that write out and read back as themselves, and
// the same command line written out again parses to the same result.

#include "app/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace korvex::fuzz {
namespace {

// Aborting ends the process, which makes the fuzzer report the input as a crash and keep it.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "command line fuzz: %s\n", what);
    std::abort();
}

std::vector<std::string> splitArguments(const std::uint8_t* data, std::size_t size) {
    // Starts with one empty argument, so empty input gives a single empty argument, not an empty
    // list. Each zero byte opens another: "a", zero, "b" gives two arguments, and a trailing zero
    // leaves an empty one at the end.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    return arguments;
}

void checkPort(const PortAddress& port) {
    const ParseResult<PortAddress> back = parsePortAddress(portAddressText(port));
    if (!back || *back != port)
        fail("a port does not read back from its written form");
}

void check(const ParseResult<CommandLine>& parsed) {
    std::ostringstream out;
    std::ostringstream err;
    // An empty status means the program goes on to run; a set one is the exit status.
    const std::optional<int> status = finishCommandLine(parsed, out, err);
    if (!parsed) {
        if (parsed.error().empty() || parsed.error().find_first_of("\r\n") != std::string::npos)
            fail("an error without a one-line reason");
        // An empty status also differs from 2, so an error that would let the program run on fails
        // here too.
        if (status != 2 || !out.str().empty() ||
            err.str() != "korvex: " + parsed.error() + "\n" + usageText())
            fail("an error printed wrongly");
        return;
    }
    const CommandLine& result = *parsed;
    switch (result.action) {
    case CommandLine::Action::Help:
        if (status != 0 || out.str() != usageText() || !err.str().empty())
            fail("help printed wrongly");
        return;
    case CommandLine::Action::Version:
        if (status != 0 || out.str() != std::string(kVersionLine) + "\n" || !err.str().empty())
            fail("version printed wrongly");
        return;
    case CommandLine::Action::Run:
        break;
    }
    // Tests whether a status is present, so even a status of 0 fails for a run.
    if (status || !out.str().empty() || !err.str().empty())
        fail("a run printed something or gave a status");
    if (result.logFile && result.logFile->empty())
        fail("an empty capture file name");
    // Checked only when a gap was given; both limits themselves are allowed.
    if (result.reportGap && (result.reportGap->count() < kMinReportGapMs ||
                             result.reportGap->count() > kMaxReportGapMs))
        fail("a report gap outside its range");
    // Checking each port alone first lets a faulty port text fail with its own message, before the
    // whole line is compared.
    checkPort(result.ports.port1);
    checkPort(result.ports.port2);

    // Both ports are written out whether or not the input named them, so the result must not
    // depend on how a port came to be set.
    std::vector<std::string> again{"--port1=" + portAddressText(result.ports.port1),
                                   "--port2=" + portAddressText(result.ports.port2)};
    // The optional settings are added only when set, so the comparison below also proves that an
    // absent one stays absent.
    if (result.logFile)
        again.push_back("--log-file=" + *result.logFile);
    if (result.reportGap)
        again.push_back("--report-gap=" + std::to_string(result.reportGap->count()));
    const ParseResult<CommandLine> reparsed = parseCommandLine(again);
    // The action is compared as well, since a rebuilt line must not turn into a request for help
    // or the version.
    if (!reparsed || reparsed->action != CommandLine::Action::Run ||
        reparsed->ports != result.ports || reparsed->logFile != result.logFile ||
        reparsed->reportGap != result.reportGap)
        fail("the command line written out again parses differently");
}

} // namespace
} // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = korvex::fuzz::splitArguments(data, size);
    korvex::fuzz::check(korvex::parseCommandLine(arguments));
    // libFuzzer expects 0 for an input that ran normally; failures never get here, because they
    // abort.
    return 0;
}
