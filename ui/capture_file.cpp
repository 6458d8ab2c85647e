#include "capture_file.h"

#include "bus/capture_format.h"
#include "bus/error_line.h"
#include "bus/port_failure.h"
#include "event_log_model.h"

#include <QDateTime>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvex {

namespace {

[[noreturn]] void throwErrno() {
    const int number = errno;
    throw PortFailure(number, std::strerror(number));
}

} // namespace

CaptureFile::CaptureFile(const std::string& path) {
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        throwErrno();
}

CaptureFile::~CaptureFile() {
    ::close(m_fd);
}

void CaptureFile::write(std::string_view bytes) {
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    std::string line(stamp.constData(), static_cast<std::size_t>(stamp.size()));
    line += ' ';
    line += escapeCaptureBytes(bytes);
    line += '\n';
    // One write per line, so a line reaches the file whole or the failure is reported.
    ssize_t written;
    do {
        written = ::write(m_fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0)
        throwErrno();
    if (static_cast<std::size_t>(written) != line.size())
        throw PortFailure(ENOSPC, std::strerror(ENOSPC));
}

void captureEventLog(EventLogModel& log, std::unique_ptr<CaptureFile> file) {
    std::shared_ptr<CaptureFile> shared = std::move(file);
    log.setLineObserver([&log, shared](std::string_view line) {
        try {
            shared->write(line);
        } catch (const PortFailure& failure) {
            log.setLineObserver({});
            appendErrorLine(log, kCaptureErrorPrefix, failure);
        }
    });
}

} // namespace korvex
