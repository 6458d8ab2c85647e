// Drives the Telnet stream parser two ways. The first byte picks the way:
// - even: the rest is a raw stream; parsing it whole, byte by byte and in random pieces must
//   give the same events, and the events written back out must parse to themselves;
// - odd: the rest describes a sequence of events (data, negotiations, subnegotiations,
//   commands) and of malformed subnegotiations (too long, empty, never closed); encoded and
//   parsed in random pieces it must give back exactly those events, so no data byte around a
//   command is lost, added or moved, and count the dropped subnegotiations.

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"
#include "serial/rfc2217/telnet_parser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace korvex::fuzz {
namespace {

using telnet::Event;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "telnet fuzz: %s\n", what);
    std::abort();
}

/// Joins data events that follow one another: where a piece ends is not part of the stream.
std::vector<Event> joined(const std::vector<Event>& events) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.kind == Event::Kind::Data && !out.empty() && out.back().kind == Event::Kind::Data)
            out.back().bytes += e.bytes;
        else
            out.push_back(e);
    }
    return out;
}

std::vector<Event> parseInPieces(telnet::Parser& parser, const std::string& stream,
                                 std::uint32_t seed) {
    std::minstd_rand random(seed);
    std::vector<Event> events;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 16)(random);
        const auto piece = parser.feed(std::string_view(stream).substr(at, length));
        events.insert(events.end(), piece.begin(), piece.end());
        at += length;
    }
    return joined(events);
}

std::vector<Event> parseBytewise(const std::string& stream) {
    telnet::Parser parser;
    std::vector<Event> events;
    for (char c : stream) {
        const auto piece = parser.feed(std::string_view(&c, 1));
        events.insert(events.end(), piece.begin(), piece.end());
    }
    return joined(events);
}

std::string encode(const std::vector<Event>& events) {
    std::string stream;
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Kind::Data:
            stream += telnet::escapeData(e.bytes);
            break;
        case Event::Kind::Negotiation:
            stream += telnet::negotiation(e.code, e.option);
            break;
        case Event::Kind::Subnegotiation:
            stream += telnet::subnegotiation(e.option, e.bytes);
            break;
        case Event::Kind::Command:
            stream += {static_cast<char>(telnet::kIac), static_cast<char>(e.code)};
            break;
        }
    }
    return stream;
}

void checkRawStream(FuzzedDataProvider& input) {
    const auto seed = input.ConsumeIntegral<std::uint32_t>();
    const std::string stream = input.ConsumeRemainingBytesAsString();

    telnet::Parser whole;
    const std::vector<Event> events = joined(whole.feed(stream));
    if (parseBytewise(stream) != events)
        fail("byte-by-byte parse differs from the whole parse");
    telnet::Parser inPieces;
    if (parseInPieces(inPieces, stream, seed) != events)
        fail("parse in pieces differs from the whole parse");
    for (const Event& e : events) {
        if (e.kind == Event::Kind::Subnegotiation &&
            e.bytes.size() + 1 > telnet::Parser::kMaxSubnegotiation)
            fail("subnegotiation longer than the parser keeps");
    }
    telnet::Parser again;
    if (joined(again.feed(encode(events))) != events)
        fail("events written back out parse differently");
}

/// A stream built from the fuzz input together with the events it must parse to and the
/// number of subnegotiations the parser must drop.
struct BuiltStream {
    std::string bytes;
    std::vector<Event> events;
    std::size_t dropped = 0;

    void add(const Event& e) {
        events.push_back(e);
        bytes += encode({e});
    }
};

Event negotiationEvent(FuzzedDataProvider& input) {
    const std::uint8_t codes[] = {telnet::kWill, telnet::kWont, telnet::kDo, telnet::kDont};
    const auto code = codes[input.ConsumeIntegralInRange<int>(0, 3)];
    return Event{Event::Kind::Negotiation, code, input.ConsumeIntegral<std::uint8_t>(), {}};
}

std::string subnegotiationStart(std::uint8_t option, std::string_view payload) {
    std::string sub = telnet::subnegotiation(option, payload);
    sub.resize(sub.size() - 2); // without IAC SE
    return sub;
}

void checkEventSequence(FuzzedDataProvider& input) {
    const auto seed = input.ConsumeIntegral<std::uint32_t>();
    BuiltStream built;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: {
            std::string data = input.ConsumeRandomLengthString(64);
            if (!data.empty())
                built.add(Event{Event::Kind::Data, 0, 0, std::move(data)});
            break;
        }
        case 1:
            built.add(negotiationEvent(input));
            break;
        case 2: {
            const auto option = input.ConsumeIntegral<std::uint8_t>();
            built.add(
                Event{Event::Kind::Subnegotiation, 0, option,
                      input.ConsumeRandomLengthString(telnet::Parser::kMaxSubnegotiation - 1)});
            break;
        }
        case 3: {
            // Every byte after IAC that is not IAC, SB or a negotiation stands alone.
            const auto code = input.ConsumeIntegralInRange<std::uint8_t>(0, telnet::kSb - 1);
            built.add(Event{Event::Kind::Command, code, 0, {}});
            break;
        }
        case 4: {
            // Longer than the parser keeps: read to its end and dropped.
            const auto option = input.ConsumeIntegral<std::uint8_t>();
            const std::string payload(telnet::Parser::kMaxSubnegotiation +
                                          input.ConsumeIntegralInRange<std::size_t>(0, 200),
                                      static_cast<char>(input.ConsumeIntegral<std::uint8_t>()));
            built.bytes += telnet::subnegotiation(option, payload);
            ++built.dropped;
            break;
        }
        case 5:
            // Empty: dropped.
            built.bytes += {static_cast<char>(telnet::kIac), static_cast<char>(telnet::kSb),
                            static_cast<char>(telnet::kIac), static_cast<char>(telnet::kSe)};
            ++built.dropped;
            break;
        case 6: {
            // Never closed: dropped, and the negotiation or command that cuts it short is
            // kept (SE would close it).
            const auto option = input.ConsumeIntegral<std::uint8_t>();
            built.bytes += subnegotiationStart(option, input.ConsumeRandomLengthString(100));
            ++built.dropped;
            if (input.ConsumeBool()) {
                built.add(negotiationEvent(input));
            } else {
                auto code = input.ConsumeIntegralInRange<std::uint8_t>(0, telnet::kSb - 2);
                if (code >= telnet::kSe)
                    ++code;
                built.add(Event{Event::Kind::Command, code, 0, {}});
            }
            break;
        }
        }
    }

    telnet::Parser parser;
    if (parseInPieces(parser, built.bytes, seed) != joined(built.events))
        fail("events around malformed subnegotiations do not parse back to themselves");
    if (parser.discarded() != built.dropped)
        fail("dropped subnegotiations miscounted");
}

} // namespace
} // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeIntegral<std::uint8_t>() % 2 == 0)
        korvex::fuzz::checkRawStream(input);
    else
        korvex::fuzz::checkEventSequence(input);
    return 0;
}
