#include "serial/rfc2217/telnet_negotiator.h"

#include "serial/rfc2217/telnet_codes.h"
#include "serial/rfc2217/telnet_encoder.h"

namespace korvex::telnet {

Negotiator::Negotiator(std::initializer_list<std::uint8_t> local,
                       std::initializer_list<std::uint8_t> remote) {
    for (auto option : local)
        m_localAccepted.set(option);
    for (auto option : remote)
        m_remoteAccepted.set(option);
}

std::string Negotiator::request(std::uint8_t code, std::uint8_t option) {
    const bool local = code == kWill;
    if (!local && code != kDo)
        return {};
    Set& on = local ? m_localOn : m_remoteOn;
    Set& pending = local ? m_localPending : m_remotePending;
    const Set& accepted = local ? m_localAccepted : m_remoteAccepted;
    if (!accepted.test(option) || on.test(option) || pending.test(option))
        return {};
    pending.set(option);
    return negotiation(code, option);
}

std::string Negotiator::answer(std::uint8_t code, std::uint8_t option) {
    switch (code) {
    case kWill:
        return answerOneSide(m_remoteOn, m_remotePending, m_remoteAccepted, option, true, kDo,
                             kDont);
    case kWont:
        return answerOneSide(m_remoteOn, m_remotePending, m_remoteAccepted, option, false, kDo,
                             kDont);
    case kDo:
        return answerOneSide(m_localOn, m_localPending, m_localAccepted, option, true, kWill,
                             kWont);
    case kDont:
        return answerOneSide(m_localOn, m_localPending, m_localAccepted, option, false, kWill,
                             kWont);
    default:
        return {};
    }
}

std::string Negotiator::answerOneSide(Set& on, Set& pending, const Set& accepted,
                                      std::uint8_t option, bool yes, std::uint8_t yesReply,
                                      std::uint8_t noReply) {
    const bool wasPending = pending.test(option);
    pending.reset(option);
    if (yes) {
        if (!accepted.test(option))
            return negotiation(noReply, option);
        if (on.test(option))
            return {};
        on.set(option);
        return wasPending ? std::string() : negotiation(yesReply, option);
    }
    if (wasPending)
        m_refused.set(option);
    if (!on.test(option))
        return {};
    on.reset(option);
    return negotiation(noReply, option);
}

} // namespace korvex::telnet
