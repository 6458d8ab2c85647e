#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace korvex::test {

/// A pseudo-terminal the test makes for itself: the port under test opens the slave by its
/// path, the test plays the board on the master. Both ends raw, the master non-blocking.
/// Throws std::runtime_error when no pseudo-terminal can be made.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return m_path; }
    /// The slave's device number.
    dev_t device() const;
    /// Writes every byte on the master; a refusal is a test failure and gives false.
    bool write(std::string_view bytes);
    /// What the master holds now, without waiting.
    std::string readAvailable();
    /// Reads from the master until `count` bytes came or `timeout` passed.
    std::string read(std::size_t count, std::chrono::milliseconds timeout);
    /// Closes the test's own slave end, for a program that opens the slave itself.
    void closeSlave();
    /// Closes both of the test's ends: the slave is hung up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace korvex::test
