/*
 * Runs a program as a child of the test and puts what was fed to it and what it wrote into the
 * same form. ChildProcess sends stdout and stderr to files in its temporary folder; out() and
 * err() read them afresh on each call, so a test can poll while the child runs. expectedLines
 * builds the wanted lines with the help of fixedMessage, and captureLines strips a capture down to
 * the same strings, so the two vectors compare directly.
 */
#include "tests/record/record_process.h"

#include "bus/bus_event.h"
#include "bus/capture_format.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace korvex::record::test {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string_view fixedMessage(std::string_view report) {
    BusEvent event;
    event.fixedRow = fixedRowOf(report);
    return event.fixedMessage();
}

const std::vector<std::string> kReports = {"08 50 00", "30 80 09", "08 0B",      "30 06 09",
                                           "08 52 06", "08 21",    "30 03",      "08 42 4B",
                                           "10 00",    "30 81 09", "08 02 04 07"};

std::vector<std::string> expectedLines(const std::vector<std::string>& reports,
                                       const std::string& tag) {
    std::vector<std::string> lines;
    for (const std::string& report : reports) {
        lines.push_back(tag + report);
        const std::string_view message = fixedMessage(report);
        if (!message.empty())
            lines.push_back(tag + std::string(message));
    }
    return lines;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after a hit, so overlapping hits count: "aa" occurs twice
    // in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> captureLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto parsed = parseCaptureLine(line);
        EXPECT_TRUE(parsed) << "not a capture line: " << line;
        if (parsed)
            lines.push_back(parsed->bytes);
    }
    return lines;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    // QProcess applies the redirections and the working directory when it starts the program, so
    // they are set before start().
    m_process.setStandardOutputFile(QString::fromStdString(file("stdout").string()));
    m_process.setStandardErrorFile(QString::fromStdString(file("stderr").string()));
    m_process.setWorkingDirectory(m_dir.path());
    m_process.start(QString::fromStdString(program), list);
    EXPECT_TRUE(m_process.waitForStarted(10000)) << program;
}

ChildProcess::~ChildProcess() {
    // The child is ended here, before the members go, so its folder is not removed while it still
    // writes there.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

std::filesystem::path ChildProcess::file(const std::string& name) const {
    return std::filesystem::path(m_dir.path().toStdString()) / name;
}

std::string ChildProcess::out() const {
    return readFile(file("stdout"));
}

std::string ChildProcess::err() const {
    return readFile(file("stderr"));
}

void ChildProcess::signal(int signalNumber) {
    // Without a running child processId() is 0, and kill(0, ...) would signal the test's own
    // process group.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
}

int ChildProcess::waitForExit(int timeoutMs) {
    // waitForFinished() returns false for a child that has already ended, so the state is asked
    // first.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return -1;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

} // namespace korvex::record::test
