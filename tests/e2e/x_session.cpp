/*
 * Brings up a private X display for a test and takes it down again. The constructor starts the
 * server first, since the window manager needs the display name and runtime directory that this
 * step stores; environment() then hands both to every program started on the display. Readiness is
 * observed rather than assumed: the server reports its number through a pipe, and the window
 * manager is polled with xprop through run(). A failed attempt leaves its reason in m_error, and
 * stop() clears the processes and the directory before the next attempt as well as on destruction.
 */
#include "tests/e2e/x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korvex::test {

XSession::XSession() {
    // When every suite starts its servers at once, a display can be lost between Xvfb's
    // choice and the window manager's connection; a fresh server is tried then.
    for (int attempt = 0; attempt < 3 && !m_up; ++attempt) {
        // Whatever a failed attempt left running is ended before its members are overwritten.
        // After the last failure the remains stay until the destructor.
        if (attempt > 0)
            stop();
        m_up = startServer() && startWindowManager();
    }
}

XSession::~XSession() {
    stop();
}

void XSession::stop() {
    // The window manager goes first, while its display still exists. Either pointer may be null
    // when start-up failed early, and each process gets 3 s to end before it is killed.
    for (auto* process : {m_windowManager.get(), m_server.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    m_windowManager.reset();
    m_server.reset();
    // An empty path must not reach QDir, which takes it as the current directory and would delete
    // that. Clearing the member below keeps a second stop() harmless.
    if (!m_runtimeDir.isEmpty())
        QDir(m_runtimeDir).removeRecursively();
    m_runtimeDir.clear();
}

bool XSession::startServer() {
    // Xvfb picks a free display itself and writes its number on the pipe (-displayfd), so
    // parallel tests never race for one.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int writeEnd = pipeFds[1];
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->setStandardOutputFile(QProcess::nullDevice());
    m_server->setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 3); });
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1024x768x24")});
    ::close(writeEnd);
    // With the parent's write end closed above, a server that dies early ends the pipe, so the
    // loop below sees a read of 0 and need not wait out its 10 s.
    const bool started = m_server->waitForStarted(5000);
    QByteArray number;
    if (started) {
        pollfd reader{pipeFds[0], POLLIN, 0};
        QElapsedTimer clock;
        clock.start();
        // The number may arrive in pieces, so only the line end marks it complete. Polling in
        // steps of 100 ms lets the time limit be checked while nothing comes.
        while (!number.endsWith('\n') && clock.elapsed() < 10000) {
            if (::poll(&reader, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, got);
        }
    }
    ::close(pipeFds[0]);
    if (!started || !number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    // The bytes "99\n" become ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/korvex-e2e-XXXXXX"));
    // The directory must outlive this local object, so its automatic removal is turned off and
    // stop() removes it.
    runtime.setAutoRemove(false);
    m_runtimeDir = runtime.path();
    QFile::setPermissions(m_runtimeDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool XSession::startWindowManager() {
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(environment());
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager->waitForStarted(5000)) {
        m_error = QStringLiteral("openbox does not start: ") + m_windowManager->errorString();
        return false;
    }
    // A window manager that follows the EWMH standard sets this root property once it manages the
    // display; until then xprop prints no window id. A failed run() counts as an empty answer and
    // is simply tried again.
    const bool running = waitUntil(
        [&] {
            return run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .value_or(QString())
                .contains(QStringLiteral("window id"));
        },
        10000);
    if (!running)
        m_error = QStringLiteral("openbox did not take over the display");
    return running;
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // Replaces an inherited value such as offscreen, with which no real window would appear on the
    // server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
}

std::optional<QString> XSession::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // This also returns false when the program could not be started, so a missing tool ends in
    // nullopt just like a slow one.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
        return std::nullopt;
    }
    // The exit status is tested first because the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace korvex::test
