#include "serial/tty/device_backend.h"

#include "bus/comm_event.h"
#include "serial/line_time.h"
#include "serial/readiness_loop.h"
#include "serial/system_failure.h"
#include "serial/tty/console_devices.h"
#include "serial/tty/tty_counters.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace korvex {

namespace {

/// The most characters one read takes.
constexpr std::size_t kReadChunk = 512;

/// The errors with which a device tells that it is gone.
bool isLostError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

} // namespace

DeviceBackend::DeviceBackend(std::string path, std::string consolesFile)
    : m_path(std::move(path))
    , m_consolesFile(std::move(consolesFile)) {}

DeviceBackend::~DeviceBackend() {
    close();
}

void DeviceBackend::openPort() {
    checkDevice();
    m_fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw systemFailure(errno);
    configure();
    startWatching();
}

void DeviceBackend::closePort() noexcept {
    m_reader.stop();
    m_modemThread.stop();
    if (m_readinessLoop)
        m_readinessLoop->unwatchReadable(m_fd);
    m_readinessLoop = nullptr;
    m_context.reset();
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_drainTimer = nullptr;
    if (m_fd >= 0) {
        if (m_savedSerialFlags) {
            serial_struct serial{};
            if (ioctl(m_fd, TIOCGSERIAL, &serial) == 0) {
                serial.flags = *m_savedSerialFlags;
                ioctl(m_fd, TIOCSSERIAL, &serial);
            }
        }
        ::close(m_fd);
    }
    m_fd = -1;
    m_savedSerialFlags.reset();
    m_outgoing.clear();
    m_sendPending = false;
    m_countersRefused = false;
}

void DeviceBackend::checkDevice() const {
    struct stat info {};
    if (::stat(m_path.c_str(), &info) != 0)
        throw systemFailure(errno);
    if (!S_ISCHR(info.st_mode))
        throw systemFailure(ENOTTY, "not a serial device");
    refuseConsole(info.st_rdev);
}

void DeviceBackend::refuseConsole(dev_t device) const {
    const std::vector<dev_t> consoles = consoleDevices(m_consolesFile);
    if (std::find(consoles.begin(), consoles.end(), device) != consoles.end())
        throw Failure(kConsoleRefused,
                      m_path + " is an active system console; korvex does not use it");
}

void DeviceBackend::configure() {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        throw systemFailure(errno);
    // The path may have changed between the check and the open.
    if (!S_ISCHR(info.st_mode) || !isatty(m_fd))
        throw systemFailure(ENOTTY, "not a serial device");
    refuseConsole(info.st_rdev);

    // TIOCEXCL alone does not stop a privileged program, and flock alone does not stop one
    // that ignores locks; together they keep the device ours.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw systemFailure(EBUSY, "the port is in use by another program");
        throw systemFailure(error);
    }
    if (ioctl(m_fd, TIOCEXCL) != 0)
        throw systemFailure(errno);

    termios settings{};
    if (tcgetattr(m_fd, &settings) != 0)
        throw systemFailure(errno);
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // With VMIN 0 a read of an idle tty gives 0 bytes, which would look like a hang-up;
    // with VMIN 1 and O_NONBLOCK it fails with EAGAIN, and 0 bytes means hang-up alone.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, B9600) != 0 || cfsetospeed(&settings, B9600) != 0 ||
        tcsetattr(m_fd, TCSANOW, &settings) != 0)
        throw systemFailure(errno);
    askLowLatency();

    LineCounters counters;
    m_countersRefused = readTtyCounters(m_fd, counters) != 0;
    m_lineErrors.start(counters);
}

void DeviceBackend::askLowLatency() {
    // USB adapters hold received characters up to their latency timer (16 ms by default)
    // before passing them on, which would blur the gaps between reports. Drivers that do not
    // know the call (ptys) or refuse it leave the port as it is.
    serial_struct serial{};
    if (ioctl(m_fd, TIOCGSERIAL, &serial) != 0)
        return;
    const int before = serial.flags;
    if (before & ASYNC_LOW_LATENCY)
        return;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(m_fd, TIOCSSERIAL, &serial) == 0)
        m_savedSerialFlags = before;
}

void DeviceBackend::startWatching() {
    m_context = std::make_unique<QObject>();
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, m_context.get());
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, m_context.get(),
                     [this] { onWritable(); });
    m_drainTimer = new QTimer(m_context.get());
    m_drainTimer->setSingleShot(true);
    QObject::connect(m_drainTimer, &QTimer::timeout, m_context.get(), [this] { checkDrained(); });

    if (m_reading == DeviceReading::EventLoop) {
        if (ReadinessLoop* loop = ReadinessLoop::current()) {
            if (const int error = loop->watchReadable(m_fd, [this] { onReadable(); }))
                throw systemFailure(error);
            m_readinessLoop = loop;
        } else {
            m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, m_context.get());
            QObject::connect(m_readNotifier, &QSocketNotifier::activated, m_context.get(),
                             [this] { onReadable(); });
        }
    } else {
        startReader();
    }
    m_modemThread.start(ttyLines(m_fd), [this](std::vector<std::int16_t> events) {
        for (const std::int16_t code : events)
            notifyFromThread(code);
    });
}

void DeviceBackend::startReader() {
    const int error =
        m_reader.start(m_fd, {[this] { return receiveRoom(); },
                              [this](std::string_view bytes, const Arrival& at) {
                                  receivedOnThread(bytes, at);
                                  postLineErrors();
                              },
                              [this] { return receiveDeadline(); },
                              [this](TtyReader::Clock::time_point now) { settleOnThread(now); },
                              [this](int lostError) {
                                  lose(systemFailure(lostError));
                              }});
    if (error != 0)
        throw systemFailure(error);
}

void DeviceBackend::roomMade() {
    if (m_reading == DeviceReading::OwnThread) {
        m_reader.wake();
        return;
    }
    if (!isLost())
        watchReadable(true);
}

void DeviceBackend::watchReadable(bool watched) {
    if (m_readNotifier) {
        m_readNotifier->setEnabled(watched);
        return;
    }
    if (!m_readinessLoop)
        return;
    if (const int error = m_readinessLoop->setReadableWatched(m_fd, watched); error && watched)
        markLost(error);
}

bool DeviceBackend::nothingUnread() {
    if (m_reading == DeviceReading::OwnThread)
        return false;
    // What the tty holds has not been read yet (the event loop was held up): it may be the
    // rest of the report.
    int pending = 0;
    return m_fd < 0 || ioctl(m_fd, FIONREAD, &pending) != 0 || pending == 0;
}

void DeviceBackend::onReadable() {
    const std::size_t room = receiveRoom();
    if (room == 0) {
        // The rest waits in the kernel until a take makes room (roomMade()).
        watchReadable(false);
        return;
    }
    char chunk[kReadChunk];
    const ssize_t n = ::read(m_fd, chunk, std::min(room, sizeof chunk));
    const Arrival at = arrivalNow();
    if (n > 0) {
        received(std::string_view(chunk, static_cast<std::size_t>(n)), at);
        postLineErrors();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // A read of nothing from a readable tty is the hang-up of the other end.
    const int error = n == 0 ? EIO : errno;
    // A hung-up tty stays readable: left watched, it would wake the loop without end.
    watchReadable(false);
    markLost(error);
}

void DeviceBackend::setDtr(bool high) {
    requireUsable();
    const int line = TIOCM_DTR;
    if (ioctl(m_fd, high ? TIOCMBIS : TIOCMBIC, &line) != 0)
        failAccess(errno);
}

void DeviceBackend::write(std::string_view bytes) {
    requireUsable();
    if (bytes.empty())
        return;
    if (m_outgoing.size() + bytes.size() > kTransmitBufferSize)
        throw Failure(kTransmitBufferFull,
                      "Transmit buffer full: " + std::to_string(m_outgoing.size()) +
                          " bytes still wait to go out");
    std::size_t written = 0;
    while (m_outgoing.empty() && written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n == 0 || errno == EAGAIN)
            break;
        else if (errno != EINTR)
            failAccess(errno);
    }
    m_outgoing.append(bytes.substr(written));
    m_sendPending = true;
    if (!m_outgoing.empty())
        m_writeNotifier->setEnabled(true);
    else
        m_drainTimer->start(lineTime(bytes.size()));
}

void DeviceBackend::onWritable() {
    while (!m_outgoing.empty()) {
        const ssize_t n = ::write(m_fd, m_outgoing.data(), m_outgoing.size());
        if (n > 0) {
            m_outgoing.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            markLost(n < 0 ? errno : EIO);
            return;
        }
    }
    m_writeNotifier->setEnabled(false);
    m_drainTimer->start(lineTime(1));
}

void DeviceBackend::checkDrained() {
    if (!m_sendPending || !m_outgoing.empty() || isLost())
        return;
    int queued = 0;
    // A driver that cannot tell its queue counts as drained once the kernel took the bytes.
    if (ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        m_drainTimer->start(lineTime(static_cast<std::size_t>(queued)));
        return;
    }
    m_sendPending = false;
    notify(CommEvent::kSend);
}

void DeviceBackend::postLineErrors() {
    if (m_countersRefused)
        return;
    LineCounters counters;
    if (readTtyCounters(m_fd, counters) != 0) {
        m_countersRefused = true;
        return;
    }
    for (const std::int16_t code : m_lineErrors.events(counters))
        notifyFromThread(code);
}

void DeviceBackend::markLost(int error) {
    m_writeNotifier->setEnabled(false);
    m_drainTimer->stop();
    m_outgoing.clear();
    lose(systemFailure(error));
}

void DeviceBackend::failAccess(int error) {
    if (isLostError(error)) {
        markLost(error);
        throwIfLost();
    }
    throw systemFailure(error);
}

void DeviceBackend::requireUsable() const {
    if (m_fd < 0)
        throw systemFailure(EBADF, "the port is not open");
    throwIfLost();
}

} // namespace korvex
