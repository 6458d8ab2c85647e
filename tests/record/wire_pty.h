#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace korvex::record::test {

/// One character time at 9600 baud 8N1 (ten bits).
inline constexpr std::chrono::microseconds kCharacterTime{1042};

/// A pseudo-terminal playing the interface board: the recorder opens the slave by its path
/// (or a link to it), the test writes to the master as the board's UART would.
class WirePty {
public:
    WirePty();
    ~WirePty();
    WirePty(const WirePty&) = delete;
    WirePty& operator=(const WirePty&) = delete;

    const std::string& path() const { return m_path; }
    /// Writes `report` one character at a time, kCharacterTime apart, then stays quiet for
    /// `quiet` (the pause before the board's next report).
    void send(std::string_view report,
              std::chrono::milliseconds quiet = std::chrono::milliseconds(40));
    /// Writes `bytes` as fast as the pty takes them: a stream without quiet.
    void sendAtOnce(std::string_view bytes);
    /// Closes both ends the test holds: the recorder's side is hung up and the slave goes.
    void close();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace korvex::record::test
