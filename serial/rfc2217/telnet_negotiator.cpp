/*
 * Tracks options for the two sides separately and returns the reply bytes for the caller to send.
 * The peer's WILL and WONT concern its own side, its DO and DONT ours, so answer() picks the side
 * and the pair of replies, and answerOneSide() holds the rules for both. request() marks an option
 * pending, which later tells a reply from the peer's own wish.
 */
#include "serial/rfc2217/telnet_negotiator.h"

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

namespace korvex::telnet {

Negotiator::Negotiator(std::initializer_list<std::uint8_t> local,
                       std::initializer_list<std::uint8_t> remote) {
    for (auto option : local)
        m_local.accepted.set(option);
    for (auto option : remote)
        m_remote.accepted.set(option);
}

std::string Negotiator::request(std::uint8_t code, std::uint8_t option) {
    const bool local = code == kWill;
    if (!local && code != kDo)
        return {};
    Side& side = local ? m_local : m_remote;
    if (!side.accepted.test(option) || side.on.test(option) || side.pending.test(option))
        return {};
    side.pending.set(option);
    return negotiation(code, option);
}

std::string Negotiator::answer(std::uint8_t code, std::uint8_t option) {
    switch (code) {
    case kWill:
        return answerOneSide(m_remote, option, true, kDo, kDont);
    case kWont:
        return answerOneSide(m_remote, option, false, kDo, kDont);
    case kDo:
        return answerOneSide(m_local, option, true, kWill, kWont);
    case kDont:
        return answerOneSide(m_local, option, false, kWill, kWont);
    default:
        return {};
    }
}

std::string Negotiator::answerOneSide(Side& side, std::uint8_t option, bool yes,
                                      std::uint8_t yesReply, std::uint8_t noReply) {
    // Read before the reset: either answer settles our request, and what follows depends on
    // whether there was one.
    const bool wasPending = side.pending.test(option);
    side.pending.reset(option);
    if (yes) {
        if (!side.accepted.test(option)) {
            if (side.refusalSent.test(option))
                return {};
            side.refusalSent.set(option);
            return negotiation(noReply, option);
        }
        if (side.on.test(option))
            return {};
        side.on.set(option);
        // After our DO, the peer's WILL is the answer and gets no reply; an unasked WILL gets DO.
        return wasPending ? std::string() : negotiation(yesReply, option);
    }
    if (wasPending)
        m_refused.set(option);
    // A no for an option that is already off changes nothing, and replying to it could start a
    // loop.
    if (!side.on.test(option))
        return {};
    side.on.reset(option);
    return negotiation(noReply, option);
}

} // namespace korvex::telnet
