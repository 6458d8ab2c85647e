/*
 * Runs a byte-at-a-time state machine whose state and partial subnegotiation live in the Parser,
 * so input may be cut anywhere. feed() routes each byte by state, command() takes the byte that
 * follows an IAC, and the sub functions fill, deliver or drop the buffer.
 */
#include "serial/rfc2217/telnet_parser.h"

#include "serial/rfc2217/telnet_codes.h"

namespace korvex::telnet {

namespace {

void appendData(std::vector<Event>& out, char byte) {
    // Only the last event is extended, so data after a negotiation starts a new event and the
    // stream order holds.
    if (out.empty() || out.back().kind != Event::Kind::Data)
        out.push_back(Event{Event::Kind::Data, 0, 0, {}});
    out.back().bytes.push_back(byte);
}

} // namespace

std::vector<Event> Parser::feed(std::string_view bytes) {
    std::vector<Event> out;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                appendData(out, c);
            break;
        case State::Iac:
            command(byte, out);
            break;
        case State::Negotiation:
            out.push_back(Event{Event::Kind::Negotiation, m_negotiation, byte, {}});
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == kIac)
                m_state = State::SubIac;
            else
                subByte(byte);
            break;
        case State::SubIac:
            if (byte == kSe) {
                finishSub(out);
            } else if (byte == kIac) {
                subByte(byte);
                m_state = State::Sub;
            } else {
                // The peer never closed this subnegotiation; the byte starts a new command.
                dropSub();
                // dropSub() sets the state to Data, so it has to run before command(), which picks
                // the state that follows.
                command(byte, out);
            }
            break;
        }
    }
    return out;
}

void Parser::command(std::uint8_t byte, std::vector<Event>& out) {
    switch (byte) {
    case kIac:
        appendData(out, static_cast<char>(kIac));
        m_state = State::Data;
        break;
    case kSb:
        m_sub.clear();
        m_subTooLong = false;
        m_state = State::Sub;
        break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
        m_negotiation = byte;
        m_state = State::Negotiation;
        break;
    default:
        out.push_back(Event{Event::Kind::Command, byte, 0, {}});
        m_state = State::Data;
        break;
    }
}

void Parser::subByte(std::uint8_t byte) {
    // The buffer stops at 64 bytes however much the peer sends; the flag remembers the overflow,
    // so that a cut payload is not delivered as if it were whole.
    if (m_sub.size() < kMaxSubnegotiation)
        m_sub.push_back(static_cast<char>(byte));
    else
        m_subTooLong = true;
}

void Parser::finishSub(std::vector<Event>& out) {
    if (m_sub.empty() || m_subTooLong) {
        dropSub();
        return;
    }
    // The check above guarantees m_sub[0], the option byte. A buffer of 2C 01 05 gives option 44
    // and bytes 01 05.
    out.push_back(Event{Event::Kind::Subnegotiation, 0, static_cast<std::uint8_t>(m_sub[0]),
                        m_sub.substr(1)});
    m_sub.clear();
    m_state = State::Data;
}

void Parser::dropSub() {
    ++m_discarded;
    m_sub.clear();
    m_subTooLong = false;
    m_state = State::Data;
}

} // namespace korvex::telnet
