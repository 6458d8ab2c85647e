#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace korvex::test {

/// A pseudo-terminal the test makes for itself: the backend opens the slave by its path, the
/// test plays the board on the master. Both ends raw.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return m_path; }
    /// The slave's device number.
    dev_t device() const;
    void write(std::string_view bytes);
    /// Reads from the master until `count` bytes came or `timeout` passed.
    std::string read(std::size_t count, std::chrono::milliseconds timeout);
    /// Closes both of the test's ends: the slave is hung up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace korvex::test
