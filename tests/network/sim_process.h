#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace korvex::testing {

/// korvex-board-sim run as a child process on 127.0.0.1 with a free port and a scenario of
/// the test's own. Stopped (by its PID, through QProcess) when destroyed.
class SimProcess {
public:
    /// Starts the simulator serving `scenario` (scenario-file text), with `arguments` added,
    /// in `environment`, and waits, bounded, for its "listening on" line; port() is 0 when it
    /// did not come.
    explicit SimProcess(
        const std::string& scenario, const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~SimProcess();

    std::uint16_t port() const { return m_port; }
    /// Everything the simulator printed on stdout so far.
    std::string output();
    /// Everything it printed on stderr so far.
    std::string errors();
    qint64 pid() const { return m_process.processId(); }
    /// Waits, bounded, until stdout holds `text`.
    bool waitForOutput(const std::string& text, int ms = 3000);
    /// Sends a line to its standard input.
    void type(const std::string& line);
    /// Kills it and waits for it to end.
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::string m_output;
    std::string m_errors;
    std::uint16_t m_port = 0;
};

} // namespace korvex::testing
