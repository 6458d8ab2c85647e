#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::telnet {

/// One unit of a Telnet stream as the parser found it.
struct Event {
    enum class Kind {
        Data,           ///< `bytes`: stream data, IAC doubling removed
        Negotiation,    ///< `code` WILL/WONT/DO/DONT, `option`
        Subnegotiation, ///< `option`, `bytes`: what stood between the option and IAC SE
        Command,        ///< `code`: any other command byte after IAC (NOP, GA, a stray SE, ...)
    };

    Kind kind = Kind::Data;
    std::uint8_t code = 0;
    std::uint8_t option = 0;
    std::string bytes;

    bool operator==(const Event&) const = default;
};

/// Incremental Telnet stream parser. Feed it the bytes in the order they arrived, in pieces
/// of any size: a command or subnegotiation cut between two pieces is completed by the next.
///
/// Malformed input never stops it and never costs surrounding data:
/// - a subnegotiation longer than kMaxSubnegotiation is read to its IAC SE and dropped;
/// - a subnegotiation interrupted by IAC and a byte other than IAC or SE is dropped, and that
///   command is taken as it stands (so a lost IAC SE costs only that subnegotiation);
/// - an empty subnegotiation (IAC SB IAC SE) is dropped.
/// Dropped subnegotiations are counted in discarded().
class Parser {
public:
    /// Longest subnegotiation kept, option byte included. COM-PORT-OPTION needs six.
    static constexpr std::size_t kMaxSubnegotiation = 64;

    /// Parses the next piece; returns the events it completed, in stream order. Data bytes
    /// that follow one another in the piece come as one Data event.
    std::vector<Event> feed(std::string_view bytes);

    /// Subnegotiations dropped so far.
    std::size_t discarded() const noexcept { return m_discarded; }

private:
    enum class State { Data, Iac, Negotiation, Sub, SubIac };

    void command(std::uint8_t byte, std::vector<Event>& out);
    void subByte(std::uint8_t byte);
    void finishSub(std::vector<Event>& out);
    void dropSub();

    State m_state = State::Data;
    std::uint8_t m_negotiation = 0;
    std::string m_sub;
    bool m_subTooLong = false;
    std::size_t m_discarded = 0;
};

} // namespace korvex::telnet
