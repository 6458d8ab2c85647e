/*
 * Passes each overridden call here through access(), which runs the hook, counts the name, records
 * the entry and throws when a rule matches. State changes come after that, so a refused call
 * leaves the port as it was. Received bytes wait in one string, which input() empties and
 * waitingInput() leaves in place.
 */
#include "tests/support/scripted_port.h"

#include "bus/failure.h"

namespace korvex::test {

void ScriptedPort::fail(const std::string& access, int occurrence, std::int32_t number,
                        std::string description) {
    // Rules add up under one name, so an access can be made to fail at its 2nd and its 5th call.
    m_rules.emplace(access, FailRule{occurrence, number, std::move(description)});
}

void ScriptedPort::failFromNow(const std::string& access, int nth, std::int32_t number,
                               std::string description) {
    // A name not yet used counts as 0; after 3 accesses an `nth` of 1 means occurrence 4.
    fail(access, m_counts[access] + nth, number, std::move(description));
}

void ScriptedPort::access(const std::string& name, const std::string& detail) {
    // Runs first, so bytes the hook adds with receive() are seen by this same access.
    if (m_onAccess)
        m_onAccess(name);
    const int count = ++m_counts[name];
    const std::string entry = detail.empty() ? name : name + "=" + detail;
    const auto [first, last] = m_rules.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it->second.occurrence == 0 || it->second.occurrence == count) {
            m_accesses.push_back(entry + " failed");
            throw Failure(it->second.number, it->second.description);
        }
    }
    m_accesses.push_back(entry);
}

void ScriptedPort::setCommPort(std::int16_t port) {
    access("CommPort", std::to_string(port));
    m_port = port;
}

void ScriptedPort::setPortOpen(bool open) {
    access("PortOpen", open ? "true" : "false");
    m_open = open;
}

void ScriptedPort::setDTREnable(bool high) {
    access("DTREnable", high ? "true" : "false");
    m_dtr = high;
}

void ScriptedPort::setOutput(std::string_view bytes) {
    access("Output", hex(bytes));
    m_written.emplace_back(bytes);
}

std::string ScriptedPort::input() {
    access("Input", {});
    return std::exchange(m_received, {});
}

std::string ScriptedPort::waitingInput() {
    access("WaitingInput", {});
    return m_received;
}

std::int16_t ScriptedPort::inBufferCount() {
    access("InBufferCount", {});
    return static_cast<std::int16_t>(m_received.size());
}

std::int16_t ScriptedPort::inputLen() {
    access("InputLen", {});
    return 0;
}

std::int16_t ScriptedPort::commEvent() {
    access("CommEvent", {});
    return m_event;
}

void ScriptedPort::notify(std::int16_t code) {
    // Stored before the event is raised, so a handler that calls commEvent() reads this code.
    m_event = code;
    raiseOnComm();
}

} // namespace korvex::test
