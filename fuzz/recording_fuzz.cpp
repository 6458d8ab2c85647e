// Reads any bytes as a recording to play back: the reader never reads outside the input,
// and what it gives is in order (offsets from zero, never going back) and not empty. The
// same bytes cut into reports and written as korvex's pcapng read back to those reports.

#include "bus/mdb_pcapng.h"
#include "bus/recording_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::fuzz {
namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "recording fuzz: %s\n", what);
    std::abort();
}

void checkRead(std::string_view bytes) {
    const auto reports = readRecording(bytes);
    if (!reports)
        return;
    if (reports->empty() || reports->front().offset.count() != 0)
        fail("a recording read does not start at offset 0");
    for (std::size_t i = 1; i < reports->size(); ++i) {
        if ((*reports)[i].offset < (*reports)[i - 1].offset)
            fail("offsets go back");
    }
}

/// Cuts `bytes` at each 0x0A into reports (the empty ones left out), writes them as packets
/// 1 ms apart and reads them back.
void checkRoundTrip(std::string_view bytes) {
    std::vector<std::string> written;
    std::string file = mdbSection("fuzz", {"sim"});
    std::int64_t micros = 1798195505000000;
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const std::string report(bytes.substr(start, end - start));
        start = end + 1;
        if (report.empty())
            continue;
        written.push_back(report);
        file += pcapng::enhancedPacket(mdbPacket(0, micros, Direction::Received, report, "", ""));
        micros += 1000;
    }
    const auto reports = readRecording(file);
    if (written.empty()) {
        if (reports)
            fail("a recording without packets gave reports");
        return;
    }
    if (!reports || reports->size() != written.size())
        fail("packets written do not read back one report each");
    for (std::size_t i = 0; i < written.size(); ++i) {
        if ((*reports)[i].bytes != written[i])
            fail("a report read back differs from the one written");
        if ((*reports)[i].offset.count() != static_cast<std::int64_t>(i) * 1'000'000)
            fail("a report read back is not at its time");
    }
}

} // namespace
} // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    korvex::fuzz::checkRead(bytes);
    korvex::fuzz::checkRoundTrip(bytes);
    return 0;
}
