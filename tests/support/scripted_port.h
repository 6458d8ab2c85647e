#pragma once

#include "bus/hex_digits.h"
#include "bus/serial_port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvex::test {

/// A SerialPort for tests. Records every access in order as text ("CommPort=1",
/// "PortOpen=true", "DTREnable=false", "Output=01 02" (hex), "Input", "InBufferCount",
/// "InputLen", "CommEvent", "WaitingInput"), makes chosen accesses throw a chosen Failure, and
/// delivers notifications. Accesses are named "CommPort", "PortOpen", "DTREnable", "Output",
/// "Input", "InBufferCount", "InputLen", "CommEvent", "WaitingInput".
class ScriptedPort : public SerialPort {
public:
    void setCommPort(std::int16_t port) override;
    void setPortOpen(bool open) override;
    void setDTREnable(bool high) override;
    void setOutput(std::string_view bytes) override;
    std::string input() override;
    std::string waitingInput() override;
    std::int16_t inBufferCount() override;
    std::int16_t inputLen() override;
    std::int16_t commEvent() override;
    /// What setCtsChangeWaiting() set (false at start); not an access, not recorded.
    bool ctsChangeWaiting() override { return m_ctsChangeWaiting; }
    /// The number the last setCommPort() that did not fail set (1 at start); not an access,
    /// not recorded.
    std::int16_t commPort() const override { return m_port; }
    /// What setArrival() set, else now; not an access, not recorded.
    Arrival inputArrival() override { return m_arrival ? *m_arrival : arrivalNow(); }

    /// Makes the `occurrence`-th access (1-based) named `access` throw; 0 makes every one throw.
    /// A failing access is still recorded, with " failed" appended.
    void fail(const std::string& access, int occurrence, std::int32_t number,
              std::string description);
    /// Makes the `nth` access named `access` from now on throw (1 = the next one), counting
    /// only the accesses that come after this call.
    void failFromNow(const std::string& access, int nth, std::int32_t number,
                     std::string description);

    /// Appends bytes to the receive buffer (raises nothing by itself).
    void receive(std::string_view bytes) { m_received += bytes; }
    /// Drops what waits, as closing a real port does.
    void dropWaiting() { m_received.clear(); }
    /// Sets when the characters that input() takes came.
    void setArrival(const Arrival& arrival) { m_arrival = arrival; }
    /// Sets what ctsChangeWaiting() says.
    void setCtsChangeWaiting(bool waiting) { m_ctsChangeWaiting = waiting; }
    /// Sets CommEvent to `code` and raises OnComm.
    void notify(std::int16_t code);
    /// Called with an access's name before it runs, for scripting arrivals mid-pass.
    void onAccess(std::function<void(const std::string&)> hook) { m_onAccess = std::move(hook); }

    const std::vector<std::string>& accesses() const { return m_accesses; }
    void clearAccesses() { m_accesses.clear(); }
    /// Every byte string handed to Output, in order.
    const std::vector<std::string>& written() const { return m_written; }
    bool dtr() const { return m_dtr; }
    bool isOpen() const { return m_open; }
    std::int16_t port() const { return m_port; }
    const std::string& waiting() const { return m_received; }

private:
    struct FailRule {
        int occurrence;
        std::int32_t number;
        std::string description;
    };

    /// Records the access and throws when a rule says so.
    void access(const std::string& name, const std::string& detail);

    std::vector<std::string> m_accesses;
    std::map<std::string, int> m_counts;
    std::multimap<std::string, FailRule> m_rules;
    std::function<void(const std::string&)> m_onAccess;
    std::vector<std::string> m_written;
    std::string m_received;
    std::int16_t m_event = 0;
    std::int16_t m_port = 1;
    bool m_open = false;
    bool m_dtr = false;
    bool m_ctsChangeWaiting = false;
    std::optional<Arrival> m_arrival;
};

/// Hex form "01 0A FF" of a byte string, for readable assertions.
inline std::string hex(std::string_view bytes) {
    return hexBytes(bytes);
}

} // namespace korvex::test
