#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace korvex::test {

/// A pseudo-terminal this test made (openpty), both ends raw: the port opens the slave by its
/// path, the test plays the board on the master (non-blocking).
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return m_path; }
    /// Writes every byte on the master; fails the test when the master refuses.
    void write(std::string_view bytes);
    /// Reads what the master gets until `count` bytes came or `timeout` passed.
    std::string read(std::size_t count, std::chrono::milliseconds timeout);
    /// Closes the test's ends, hanging the slave up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace korvex::test
