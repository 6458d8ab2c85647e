#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvex::record::test {

/// Polls `condition` every 20 ms until it holds or `timeoutMs` passed; whether it held.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 15000);

/// Reads a whole file; empty when it is not there.
std::string readFile(const std::filesystem::path& path);

/// How often `part` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& part);

/// The fixed row's message of `report` (the line the window logs after it), empty when none.
std::string_view fixedMessage(std::string_view report);

/// Reports of both devices, each in the board's text form, for the recorders to take.
extern const std::vector<std::string> kReports;

/// The capture lines of `reports`: each report, then its fixed explanation where there is
/// one; each line after `tag`.
std::vector<std::string> expectedLines(const std::vector<std::string>& reports,
                                       const std::string& tag = "");

/// The bytes of every line of a capture file (time stamps taken off, each line checked to
/// parse back); fails the test for a line that does not.
std::vector<std::string> captureLines(const std::string& text);

/// A program of the build run as the test's child, stdout and stderr into files of its own
/// folder; killed (by its id) if still running when destroyed.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();

    /// A file path in the child's folder, which the test may use for its own files.
    std::filesystem::path file(const std::string& name) const;
    std::string out() const;
    std::string err() const;
    /// Sends `signalNumber` to the child.
    void signal(int signalNumber);
    /// Waits (bounded) for the child to end; its exit status, or -1 when it did not end or
    /// was killed by a signal.
    int waitForExit(int timeoutMs = 15000);
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

/// korvex-record run with `arguments`, in its own folder.
class RecorderProcess : public ChildProcess {
public:
    explicit RecorderProcess(const std::vector<std::string>& arguments)
        : ChildProcess(KORVEX_RECORD, arguments) {}
};

template <typename Condition> bool waitFor(Condition condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace korvex::record::test
