#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::bench {

/// A pseudo-terminal made for a bench, raw on both sides; a program opens its slave side by
/// path, the bench writes reports to the master side (non-blocking) and reads what the
/// program sends back.
class BenchPty {
public:
    BenchPty();
    ~BenchPty();
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    int master() const { return m_master; }

    /// Writes all of `bytes`, waiting for room as long as it takes (the reader may be slow);
    /// gives up when `stop` is set. Returns whether all were written.
    bool writeAll(std::string_view bytes, const std::atomic<bool>* stop = nullptr);
    /// Characters written but not yet read by the program.
    std::size_t unread() const;
    /// Reads `count` bytes the program sent, waiting at most `limit` in all.
    bool readBack(std::size_t count, std::chrono::milliseconds limit);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

/// The reports the benches send: 3 to 9 characters, most of them rows the decoder knows.
std::string_view benchReport(std::size_t index);

/// Sends `count` reports, one every `interval`, each in one write. Stops early when `stop` is
/// set. Returns the number sent.
std::size_t feedPaced(BenchPty& pty, std::size_t count, std::chrono::microseconds interval,
                      const std::atomic<bool>* stop = nullptr);

/// Sends `count` reports at the line's full pace: one character every 1.04 ms (9600 baud,
/// 10 bits a character), then a quiet gap of `gap` before the next report.
std::size_t feedLineRate(BenchPty& pty, std::size_t count, std::chrono::microseconds gap,
                         const std::atomic<bool>* stop = nullptr);

/// Sends `count` reports back to back, as fast as the reader takes them.
std::size_t feedFlood(BenchPty& pty, std::size_t count, const std::atomic<bool>* stop = nullptr);

} // namespace korvex::bench
