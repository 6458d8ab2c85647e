// A burst from an RFC 2217 server on loopback: 1, 4 and 16 MiB of data sent at once, taken
// through the network backend's bounded receive buffer, the framing and the decoder, every
// byte checked to reach the event log and the capture file whole and in order. The figure is the
// GUI thread's CPU per MiB, which stays flat when each character costs the same however much is
// queued behind it.

#include "app/capture_file.h"
#include "bus/capture_format.h"
#include "bus/debugging_values.h"
#include "bus/decoder.h"
#include "bus/event_log.h"
#include "serial/port_control.h"
#include "tools/korvex-board-sim/com_port_session.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace korvex;

/// Sends one burst to the one client it serves, from a thread of its own.
class BurstServer {
public:
    BurstServer() {
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_server = new QTcpServer(m_context);
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] {
                    m_socket = m_server->nextPendingConnection();
                    m_session =
                        std::make_unique<ComPortSession>(*m_socket, ComPortSession::Handlers{});
                    QObject::connect(m_socket, &QTcpSocket::readyRead, m_context, [this] {
                        const QByteArray bytes = m_socket->readAll();
                        m_session->takeInput(std::string_view(bytes.constData(), bytes.size()));
                    });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~BurstServer() {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_session.reset();
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    std::uint16_t port() const { return m_port; }
    void send(const std::string& bytes) {
        QMetaObject::invokeMethod(
            m_context, [this, bytes] { m_session->sendData(bytes); }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_socket = nullptr;
    std::unique_ptr<ComPortSession> m_session;
    std::uint16_t m_port = 0;
};

/// Keeps the raw lines run together and writes each to the capture file, as the window's
/// capture does; no line of this traffic is explained.
class Received : public EventLog, public DebuggingValues {
public:
    explicit Received(const std::string& capturePath)
        : m_capture(capturePath) {}
    void append(std::string_view line) override {
        text += line;
        m_capture.write(line, std::chrono::system_clock::now());
    }
    void setRow(int, std::string_view) override {}
    std::string text;

private:
    CaptureFile m_capture;
};

/// The bytes of every line of the capture file at `path`, run together; empty when a line
/// does not parse.
std::string captured(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    for (std::string line; std::getline(in, line);) {
        const ParseResult<CaptureRecord> record = parseCaptureLine(line);
        if (!record)
            return {};
        bytes += record->bytes;
    }
    return bytes;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Bytes that no code table knows (no hex digit, no space), random so that order counts.
std::string burst(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('G' + random() % 20);
    return bytes;
}

void BM_NetworkBurst(benchmark::State& state) {
    const std::size_t mib = static_cast<std::size_t>(state.range(0));
    const std::string sent = burst(mib << 20);
    double cpuPerMiB = 0.0;
    for (auto _ : state) {
        BurstServer server;
        PortControl port(PortMap{NetworkPort{"127.0.0.1", server.port()}, SimPort{}});
        QTemporaryDir dir;
        const std::string capturePath = dir.filePath(QStringLiteral("capture.log")).toStdString();
        Received received(capturePath);
        Decoder decoder(port, received, received);
        port.setOnComm([&] { decoder.ProcessReceived(); });
        port.setPortOpen(true);

        const double cpuBefore = threadCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        server.send(sent);
        const auto deadline = wallBefore + std::chrono::seconds(30 * static_cast<int>(mib));
        while (received.text.size() < sent.size() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double cpu = threadCpuSeconds() - cpuBefore;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count());
        if (received.text != sent) {
            state.SkipWithError("the burst did not reach the event log whole and in order");
            return;
        }
        if (captured(capturePath) != sent) {
            state.SkipWithError("the burst did not reach the capture file whole and in order");
            return;
        }
        cpuPerMiB = cpu * 1e3 / static_cast<double>(mib);
        port.setPortOpen(false);
    }
    state.counters["gui_cpu_ms_per_MiB"] = cpuPerMiB;
}
BENCHMARK(BM_NetworkBurst)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
