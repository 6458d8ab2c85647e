#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace korvex::test {

namespace {

bool displayInUse(int number) {
    return QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
           QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

} // namespace

XSession::XSession() {
    m_up = startServer() && startWindowManager();
}

XSession::~XSession() {
    for (auto* process : {m_windowManager.get(), m_server.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    if (!m_runtimeDir.isEmpty())
        QDir(m_runtimeDir).removeRecursively();
}

bool XSession::startServer() {
    // Start somewhere that depends on our pid, so that parallel tests rarely collide; a
    // collision makes that Xvfb exit at once and the next number is tried.
    const int first = 200 + static_cast<int>(::getpid() % 600);
    for (int number = first; number < first + 40; ++number) {
        if (displayInUse(number))
            continue;
        auto server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->setStandardOutputFile(QProcess::nullDevice());
        server->start(QStringLiteral("Xvfb"),
                      {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x24")});
        if (!server->waitForStarted(5000)) {
            m_error = QStringLiteral("Xvfb does not start: ") + server->errorString();
            return false;
        }
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const bool ready = waitUntil(
            [&] { return QFile::exists(socket) || server->state() == QProcess::NotRunning; },
            10000);
        if (ready && server->state() == QProcess::Running) {
            m_server = std::move(server);
            m_display = QStringLiteral(":%1").arg(number);
            QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/korvex-e2e-XXXXXX"));
            runtime.setAutoRemove(false);
            m_runtimeDir = runtime.path();
            QFile::setPermissions(m_runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
            return true;
        }
        server->kill();
        server->waitForFinished(3000);
    }
    m_error = QStringLiteral("no free X display found");
    return false;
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
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace korvex::test
