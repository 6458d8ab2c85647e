#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace korvex::telnet {

/// Keeps the state of the Telnet options of one side of a connection and answers the peer's
/// WILL/WONT/DO/DONT so that no negotiation loops: a request is answered only when it
/// changes a state, the reply to our own request is not answered again, and an option that
/// is not accepted is refused once (a peer that keeps asking gets no more answers).
class Negotiator {
public:
    /// `local`: options this side agrees to enable for itself (a DO is answered WILL);
    /// `remote`: options it agrees the peer enables (a WILL is answered DO). Every other
    /// option is refused.
    Negotiator(std::initializer_list<std::uint8_t> local,
               std::initializer_list<std::uint8_t> remote);

    /// Asks for an option: WILL or DO of an accepted option (returns the bytes to send and
    /// remembers the request); empty when it is already enabled or not accepted.
    std::string request(std::uint8_t code, std::uint8_t option);

    /// Takes the peer's `code` for `option`; returns the bytes to send back, often none.
    std::string answer(std::uint8_t code, std::uint8_t option);

    bool localEnabled(std::uint8_t option) const { return m_local.on.test(option); }
    bool remoteEnabled(std::uint8_t option) const { return m_remote.on.test(option); }
    /// True when the peer has refused our request for this option on its or our side.
    bool refused(std::uint8_t option) const { return m_refused.test(option); }

private:
    using Set = std::bitset<256>;

    /// The options of one side: ours (the peer's DO/DONT) or the peer's (its WILL/WONT).
    struct Side {
        Set accepted;
        Set on;
        Set pending;     // asked for by us, not answered yet
        Set refusalSent; // not accepted, and refused once already
    };

    /// `side`'s state for `option` after the peer said yes or no; returns the reply to
    /// send, if any.
    std::string answerOneSide(Side& side, std::uint8_t option, bool yes, std::uint8_t yesReply,
                              std::uint8_t noReply);

    Side m_local;
    Side m_remote;
    Set m_refused;
};

} // namespace korvex::telnet
