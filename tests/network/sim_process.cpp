/*
 * Runs the board simulator as a child process, hands it the scenario as a file and learns its port
 * from the line it prints. Standard output is gathered in m_output by a signal handler, so it
 * grows only while events are processed, which output() and waitForOutput() see to. Standard error
 * is fetched only when errors() is called.
 */
#include "tests/network/sim_process.h"

#include "tests/network/loopback.h"

#include <QCoreApplication>
#include <QFile>

namespace korvex::testing {

SimProcess::SimProcess(const std::string& scenario, const QStringList& arguments,
                       const QProcessEnvironment& environment) {
    const QString path = m_dir.filePath("scenario.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(scenario.data(), static_cast<qint64>(scenario.size()));
    file.close();

    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    // Connected before the start, so the first line cannot be missed.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_output += m_process.readAllStandardOutput().toStdString(); });
    m_process.start(KORVEX_BOARD_SIM,
                    QStringList{"--listen", "127.0.0.1:0", "--scenario", path} + arguments);
    const std::string prefix = "listening on 127.0.0.1:";
    // Waits for the line's end rather than for the prefix, since output may arrive cut in the
    // middle of the port number.
    if (!waitForOutput("\n", 5000))
        return;
    const std::size_t at = m_output.find(prefix);
    // std::stoi stops at the first character that is not a digit, so "40123" followed by a newline
    // gives 40123.
    if (at != std::string::npos)
        m_port = static_cast<std::uint16_t>(std::stoi(m_output.substr(at + prefix.size())));
}

SimProcess::~SimProcess() {
    stop();
}

std::string SimProcess::output() {
    QCoreApplication::processEvents();
    return m_output;
}

std::string SimProcess::errors() {
    m_errors += m_process.readAllStandardError().toStdString();
    return m_errors;
}

bool SimProcess::waitForOutput(const std::string& text, int ms) {
    return waitUntil([&] { return m_output.find(text) != std::string::npos; }, ms);
}

void SimProcess::type(const std::string& line) {
    // The text goes out as given, so a caller that means a whole line includes the newline.
    m_process.write(line.data(), static_cast<qint64>(line.size()));
}

void SimProcess::stop() {
    // Makes a second call harmless, as when the destructor follows an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

} // namespace korvex::testing
