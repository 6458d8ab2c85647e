/*
 * Checks how the text of a port setting is read into a device path, a simulator or a network
 * address, and how a port number finds its address in a PortMap. Each table row gives a text with
 * either the address it must yield or a part of the error it must cause. Accepted addresses are
 * also written out and read again, which ties parsePortAddress and portAddressText together.
 */
#include "serial/port_address.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvex {
namespace {

struct SpecRow {
    const char* name;
    const char* text;
    std::optional<PortAddress> expected; // nullopt: an error
    // Looked for anywhere in the message, so the wording around it may change. Left empty it would
    // match any error.
    const char* errorPart = "";
};

void PrintTo(const SpecRow& row, std::ostream* out) {
    *out << row.name;
}

class PortAddressParseTest : public testing::TestWithParam<SpecRow> {};

TEST_P(PortAddressParseTest, ParsesOrExplains) {
    const SpecRow& row = GetParam();
    const ParseResult<PortAddress> result = parsePortAddress(row.text);
    if (row.expected) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, *row.expected);
        // The written form may differ from the row's text but must mean the same address. An IPv6
        // host, for one, has to get its brackets back, since the parser refuses it without them.
        EXPECT_TRUE(parsePortAddress(portAddressText(*result)) == *result)
            << "written form " << portAddressText(*result) << " reads back";
    } else {
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(row.errorPart), std::string::npos) << result.error();
    }
}

// Text that matches no other form is a device path, so "SIM" is a path while "sim" is the
// simulator. After "sim:" the rest is the recording, further colons included. The port rows stand
// on both sides of the limits: 1 and 65535 pass, 0 and 65536 do not, and a sign or trailing text
// is refused too.
const SpecRow kSpecRows[] = {
    {"DevicePath", "/dev/ttyUSB0", DevicePort{"/dev/ttyUSB0"}},
    {"ById", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
     DevicePort{"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"}},
    {"RelativePath", "ttyUSB1", DevicePort{"ttyUSB1"}},
    {"Sim", "sim", SimPort{}},
    {"SimCaseMatters", "SIM", DevicePort{"SIM"}},
    {"SimReplay", "sim:/var/log/korvex/field.pcapng", SimPort{"/var/log/korvex/field.pcapng"}},
    {"SimReplayRelative", "sim:a:b.log", SimPort{"a:b.log"}},
    {"SimWithoutRecording", "sim:", std::nullopt, "needs a recording"},
    {"HostName", "rfc2217://board.local:2217", NetworkPort{"board.local", 2217}},
    {"Ipv4", "rfc2217://127.0.0.1:7000", NetworkPort{"127.0.0.1", 7000}},
    {"Ipv6", "rfc2217://[::1]:65535", NetworkPort{"::1", 65535}},
    {"PortOne", "rfc2217://localhost:1", NetworkPort{"localhost", 1}},
    {"Empty", "", std::nullopt, "empty"},
    {"OtherScheme", "tcp://127.0.0.1:7000", std::nullopt, "unknown kind"},
    {"NoPort", "rfc2217://localhost", std::nullopt, "HOST:PORT"},
    {"EmptyPort", "rfc2217://localhost:", std::nullopt, "1 to 65535"},
    {"PortZero", "rfc2217://localhost:0", std::nullopt, "1 to 65535"},
    {"PortTooBig", "rfc2217://localhost:65536", std::nullopt, "1 to 65535"},
    {"PortSigned", "rfc2217://localhost:+80", std::nullopt, "1 to 65535"},
    {"PortWithPath", "rfc2217://localhost:80/x", std::nullopt, "1 to 65535"},
    {"NoHost", "rfc2217://:2217", std::nullopt, "host is missing"},
    {"BadIpv4", "rfc2217://300.1.1.1:2217", std::nullopt, "not a host name"},
    {"BadHostChar", "rfc2217://bo_ard:2217", std::nullopt, "not a host name"},
    {"HostDashEdge", "rfc2217://-board:2217", std::nullopt, "not a host name"},
    {"EmptyLabel", "rfc2217://a..b:2217", std::nullopt, "not a host name"},
    {"BareIpv6", "rfc2217://::1:2217", std::nullopt, "brackets"},
    {"UnclosedIpv6", "rfc2217://[::1:2217", std::nullopt, "missing ']'"},
    {"BadIpv6", "rfc2217://[1::2::3]:2217", std::nullopt, "not an IPv6"},
    {"Ipv6NoPort", "rfc2217://[::1]", std::nullopt, "':PORT'"},
};

INSTANTIATE_TEST_SUITE_P(Rows, PortAddressParseTest, testing::ValuesIn(kSpecRows),
                         [](const testing::TestParamInfo<SpecRow>& info) {
                             return std::string(info.param.name);
                         });

// Numbers count from 1, so 1 gives the first address. Others give a null pointer, which callers
// must check before use; 0 and 3 are the nearest numbers outside the range.
TEST(PortMapTest, FindsOnlyPortsOneAndTwo) {
    const PortMap ports{SimPort{}, DevicePort{"/dev/ttyUSB3"}};
    EXPECT_EQ(*ports.find(1), PortAddress(SimPort{}));
    EXPECT_EQ(*ports.find(2), PortAddress(DevicePort{"/dev/ttyUSB3"}));
    EXPECT_EQ(ports.find(0), nullptr);
    EXPECT_EQ(ports.find(3), nullptr);
    EXPECT_EQ(ports.find(-1), nullptr);
}

} // namespace
} // namespace korvex
