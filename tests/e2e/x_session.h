#pragma once

#include "tests/support/wait_until.h"

#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

namespace korvex::test {

/// A private X server (Xvfb on a display it picks free, no TCP) with openbox as window manager, for
/// running the program as an operator would. Both are stopped on destruction.
class XSession {
public:
    /// Starts both and waits (bounded) until the window manager runs; isUp() says whether it
    /// worked, error() why not.
    XSession();
    ~XSession();

    bool isUp() const { return m_up; }
    const QString& error() const { return m_error; }
    /// ":N".
    const QString& display() const { return m_display; }
    /// The environment for a program on this display.
    QProcessEnvironment environment() const;

    /// Runs a short X tool (xdotool, xprop) on the display; its standard output, trimmed, or
    /// nothing when it failed or took longer than 5 s.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;

private:
    bool startServer();
    bool startWindowManager();
    void stop();

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QString m_display;
    QString m_runtimeDir;
    QString m_error;
    bool m_up = false;
};

} // namespace korvex::test
