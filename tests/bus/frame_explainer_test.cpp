/*
 * Checks how a binary reply frame of the cashless device is put into words. Each row pairs the
 * frame's bytes with the full summary, and the one test body also derives the single item's kind,
 * code and text from the same row. Complete replies are spelled out field by field, while frames
 * of a wrong length or an unknown first byte are reported by size and first byte.
 */
#include "bus/frame_explainer.h"
#include "bus/response_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvex::Device;
using korvex::explainFrame;
using korvex::ItemKind;
using namespace std::string_literals;

struct FrameCase {
    const char* name;
    // Raw bytes, not hex text. Frames holding 00h need the s suffix or a sized source, as a plain
    // literal would end at the first zero.
    std::string frame;
    std::string summary;
};

void PrintTo(const FrameCase& frameCase, std::ostream* out) {
    *out << frameCase.name;
}

class FrameExplainerTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameExplainerTest, ReadsTheFrameAsTheCashlessDevicesReply) {
    const FrameCase& frameCase = GetParam();
    const korvex::ReportExplanation explanation = explainFrame(frameCase.frame);
    EXPECT_EQ(explanation.device, Device::Cashless1);
    EXPECT_EQ(explanation.summary, frameCase.summary);
    // An empty frame has no first byte to compare with a code, so the checks below would read an
    // item that isn't there.
    if (frameCase.frame.empty()) {
        EXPECT_TRUE(explanation.items.empty());
        return;
    }
    // Stops the test on a wrong count, before items[0] is read.
    ASSERT_EQ(explanation.items.size(), 1u);
    EXPECT_EQ(explanation.items[0].kind, ItemKind::CashlessReply);
    // Without the cast, a byte such as FFh would be negative where char is signed and differ from
    // the code.
    EXPECT_EQ(explanation.items[0].code, static_cast<unsigned char>(frameCase.frame[0]));
    EXPECT_EQ("cashless device #1: " + explanation.items[0].text, frameCase.summary);
}

// The first digit of the country code selects its meaning: 0001h is telephone code 001, 1840h is
// ISO 4217 number 840. Options are bits, so 0Dh sets bits 0, 2 and 3 and 02h sets bit 1 alone. In
// a PERIPHERAL ID, printable fields are quoted without their trailing spaces, and a serial number
// of unprintable bytes is shown in hex. "\x09" stands apart from "ABC" because A would be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameExplainerTest,
    testing::Values(
        FrameCase{"JustReset", std::string(korvex::kJustResetFrame),
                  "cashless device #1: JUST RESET"},
        FrameCase{"ReaderConfigData", std::string(korvex::kSetupReplyFrame),
                  "cashless device #1: READER CONFIG DATA: feature level 1, country code 0001h "
                  "(telephone country code 001), scale factor 1, 2 decimal places, maximum "
                  "response time 48 s, options 0Dh (can restore funds, not multivend capable, "
                  "has its own display, supports VEND/CASH SALE)"},
        FrameCase{"ReaderConfigDataOtherOptions", "\x01\x03\x18\x40\x05\x00\xFF\x02"s,
                  "cashless device #1: READER CONFIG DATA: feature level 3, country code 1840h "
                  "(ISO 4217 numeric 840), scale factor 5, 0 decimal places, maximum response "
                  "time 255 s, options 02h (cannot restore funds, multivend capable, no display "
                  "of its own, no VEND/CASH SALE)"},
        FrameCase{"PeripheralId", std::string(korvex::kPeripheralIdFrame),
                  "cashless device #1: PERIPHERAL ID: manufacturer \"ZQR\", serial number 00 00 "
                  "00 00 00 00 00 00 00 00 00 01, model \"KORVEX\", software version 0001"},
        FrameCase{"PeripheralIdPrintableWithOptions",
                  "\x09"
                  "ABC"
                  "SN 42       "
                  "MODEL-7     "
                  "\x12\x34"
                  "\x00\x00\x00\x0F"s,
                  "cashless device #1: PERIPHERAL ID: manufacturer \"ABC\", serial number "
                  "\"SN 42\", model \"MODEL-7\", software version 1234, optional features "
                  "0000000Fh"},
        FrameCase{"JustResetWithMore", "\x00\x01"s,
                  "cashless device #1: a frame of 2 bytes starting 00h: none of the reader's "
                  "replies"},
        FrameCase{"ShortPeripheralId", "\x09ZQR"s,
                  "cashless device #1: a frame of 4 bytes starting 09h: none of the reader's "
                  "replies"},
        FrameCase{"UnknownCode", "\xFF"s,
                  "cashless device #1: a frame of 1 byte starting FFh: none of the reader's "
                  "replies"},
        FrameCase{"Empty", "", "cashless device #1: no data bytes"}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

} // namespace
