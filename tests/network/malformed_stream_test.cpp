/*
 * Sends the same broken or unusual telnet streams to both ends of an RFC 2217 link. The rows of
 * kRows drive two suites: in one a raw LoopbackPort writes to NetworkBackend, in the other a plain
 * socket writes to the simulator's ComPortSession. Each test first checks that exactly the row's
 * data comes out, then that a valid command still gets through, which shows that the parser found
 * its way back.
 */
#include "tests/network/loopback.h"

#include "bus/comm_event.h"
#include "serial/rfc2217/network_backend.h"
#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"
#include "serial/rfc2217/telnet_parser.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <string>
#include <vector>

namespace korvex {
namespace {

using namespace std::string_literals;
using testing::LoopbackPort;
using testing::spin;
using testing::waitUntil;

// A stream of pieces, each sent in its own write with a pause after it so that it arrives in
// a read of its own, and the data it stands for.
struct StreamRow {
    const char* name;
    std::vector<std::string> pieces;
    std::string data;
};

void PrintTo(const StreamRow& row, std::ostream* os) {
    *os << row.name;
}

// The oversized row uses it twice, which makes 600 bytes inside one subnegotiation, none of which
// may turn up as data.
const std::string kLong(300, '\x2c');

// Literals are split before a letter such as B because a hex escape would swallow it as a further
// digit, and the `s` suffix keeps a zero byte from ending the string. A doubled 0xFF stands for
// one data byte even when cut: "A\xff" and then "\xff" "B" give three bytes, A, 0xFF and B.
const std::vector<StreamRow> kRows = {
    {"SubnegotiationCutAcrossReads",
     {"A\xff\xfa\x2c", "\x6b", "\x00\xff"s,
      "\xf0"
      "B"},
     "AB"},
    {"UnknownOptions",
     {"A\xff\xfb\x99\xff\xfd\x42\xff\xfa\x99\x01\x02\xff\xf0"
      "B"},
     "AB"},
    {"LoneIacAtTheEndOfAReadThenData",
     {"A\xff", "\xff"
               "B"},
     "A\xff"
     "B"},
    {"LoneIacAtTheEndOfAReadThenCommand",
     {"A\xff", "\xf1"
               "B"},
     "AB"},
    {"OversizedSubnegotiation",
     {"A\xff\xfa\x2c" + kLong, kLong + "\xff\xf0"
                                       "B"},
     "AB"},
    {"SubnegotiationNeverClosed",
     {"A\xff\xfa\x2c\x6b\x10", "\xff\xfb\x03"
                               "B"},
     "AB"},
    {"CommandsBetweenEveryDataByte",
     {"\xff\xf1"
      "A\xff\xf9"
      "B\xff\xf0"
      "C"},
     "ABC"},
};

std::string rowName(const ::testing::TestParamInfo<StreamRow>& info) {
    return info.param.name;
}

// The client side: korvex's backend reading a hostile server.
class BackendReadsMalformed : public ::testing::TestWithParam<StreamRow> {};

TEST_P(BackendReadsMalformed, KeepsTheDataAroundAndStaysInStep) {
    LoopbackPort server;
    NetworkBackend backend("127.0.0.1", server.port());
    std::vector<std::int16_t> events;
    const auto sink =
        testing::setEventSink(backend, [&](std::int16_t code) { events.push_back(code); });
    backend.open();
    for (const std::string& piece : GetParam().pieces) {
        server.sendRaw(piece);
        // Also turns the event loop, in which the backend reads its socket, so each piece is
        // parsed before the next is sent.
        spin(20);
    }
    std::string got;
    waitUntil([&] {
        testing::readInto(backend, got);
        return got.size() >= GetParam().data.size();
    });
    // The wait above ends as soon as enough has come; this one catches surplus bytes that a
    // misread command would leave in the data.
    spin(50);
    testing::readInto(backend, got);
    EXPECT_EQ(got, GetParam().data);

    // Still in step: a modem-state notification and a DTR command get through.
    server.setCts(true);
    backend.setDtr(true);
    EXPECT_TRUE(waitUntil([&] {
        return std::count(events.begin(), events.end(), CommEvent::kCtsChange) == 1 &&
               server.dtr() == std::vector<bool>{true};
    }));
}

INSTANTIATE_TEST_SUITE_P(Streams, BackendReadsMalformed, ::testing::ValuesIn(kRows), rowName);

// The server side: the simulator's session reading a hostile client.
class SessionReadsMalformed : public ::testing::TestWithParam<StreamRow> {};

TEST_P(SessionReadsMalformed, KeepsTheDataAroundAndStillAnswers) {
    LoopbackPort server;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(client.waitForConnected(3000));
    for (const std::string& piece : GetParam().pieces) {
        client.write(piece.data(), static_cast<qint64>(piece.size()));
        // Hands the piece to the system now, so that it is not joined with the next one.
        client.flush();
        spin(20);
    }
    EXPECT_TRUE(waitUntil([&] { return server.data() == GetParam().data; })) << server.data();

    // The answer carries the command code plus 100, so 1 comes back as 0x65, followed by the rate
    // in four bytes, high byte first: 0x00002580 is 9600.
    const std::string request =
        telnet::comPortCommand(comport::kSetBaudrate, telnet::baudrateValue(9600));
    client.write(request.data(), static_cast<qint64>(request.size()));
    // Lives across the reads, so an answer that arrives in two parts is still recognised.
    telnet::Parser parser;
    bool answered = false;
    waitUntil([&] {
        const QByteArray bytes = client.readAll();
        for (const auto& event : parser.feed(std::string_view(bytes.constData(), bytes.size())))
            answered |= event.kind == telnet::Event::Kind::Subnegotiation &&
                        event.bytes == "\x65\x00\x00\x25\x80"s;
        return answered;
    });
    EXPECT_TRUE(answered);
}

INSTANTIATE_TEST_SUITE_P(Streams, SessionReadsMalformed, ::testing::ValuesIn(kRows), rowName);

} // namespace
} // namespace korvex
