#include "capture_file.h"

#include "bus/capture_format.h"
#include "bus/error_line.h"
#include "bus/port_failure.h"
#include "event_log_model.h"

#include <QDateTime>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {

[[noreturn]] void throwErrno() {
    const int number = errno;
    throw systemFailure(number);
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
    // A line reaches the file whole or not at all: cut short by a full disk or a file size
    // limit it would read back as a shorter line of its own. After a short write the next one
    // gives the reason; the part written is then cut off again.
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int number = n < 0 ? errno : ENOSPC;
        struct stat info {};
        if (written > 0 && ::fstat(m_fd, &info) == 0)
            // Nothing to do when this fails too; the write failure is reported either way.
            (void)::ftruncate(m_fd, info.st_size - static_cast<off_t>(written));
        throw systemFailure(number);
    }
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
