// Drives the capture-file escaping both ways: any bytes escape to printable ASCII without a
// line end and parse back to themselves, on their own and as a whole capture line; any text
// given as escaped form either is refused or stands for bytes that escape and parse back.

#include "bus/capture_format.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace korvex::fuzz {
namespace {

constexpr std::string_view kStamp = "2026-12-21T23:10:01.123";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "capture fuzz: %s\n", what);
    std::abort();
}

void checkEscape(std::string_view bytes) {
    const std::string escaped = escapeCaptureBytes(bytes);
    for (const char c : escaped) {
        if (c < 0x20 || c > 0x7E)
            fail("escaped form holds a byte outside printable ASCII");
    }
    const auto back = unescapeCaptureBytes(escaped);
    if (!back || *back != bytes)
        fail("escaped bytes do not parse back to themselves");
    const auto record = parseCaptureLine(std::string(kStamp) + " " + escaped);
    if (!record || record->timestamp != kStamp || record->bytes != bytes)
        fail("capture line does not parse back to its time stamp and bytes");
}

} // namespace
} // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::checkEscape(input);
    if (const auto bytes = unescapeCaptureBytes(input))
        fuzz::checkEscape(*bytes);
    (void)parseCaptureLine(input);
    return 0;
}
