#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace korvex::test {

/// A pseudo-terminal the test makes for itself: the port under test (in the test's process or
/// a program it starts) opens the slave by its path, the test plays the board on the master.
/// Both ends raw, the master non-blocking, neither end passed on to a program the test
/// starts. Throws std::runtime_error when no pseudo-terminal can be made.
class Pty {
public:
    static constexpr std::chrono::seconds kRoomWait{10};

    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return m_path; }
    /// The slave's device number.
    dev_t device() const;
    /// Writes every byte on the master, waiting for room while the pty is full (at most
    /// kRoomWait at a time); a refusal, or no room in that time, is a test failure and gives
    /// false.
    bool write(std::string_view bytes);
    /// What the master holds now, without waiting.
    std::string readAvailable();
    /// Reads from the master until `count` bytes came or `timeout` passed.
    std::string read(std::size_t count, std::chrono::milliseconds timeout);
    /// Closes the test's own slave end, for a program that opens the slave itself.
    void closeSlave();
    /// Closes both of the test's ends: the slave is hung up (and goes once the port under
    /// test closes it).
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace korvex::test
