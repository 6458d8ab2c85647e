/*
 * Each line appended to the log passes through an observer into the file, as a time stamp joined
 * to the bytes; a Failure thrown on the way stays inside the observer.
 */
#include "app/capture_file.h"

#include "bus/error_line.h"
#include "bus/failure.h"
#include "traffic/capture_lines.h"
#include "ui/event_log_model.h"

namespace korvex {

CaptureFile::CaptureFile(const std::string& path)
    : m_file(path) {}

void CaptureFile::write(std::string_view bytes, std::chrono::system_clock::time_point time) {
    m_file.writeLine(captureLine(m_stamps.format(time), bytes));
}

void captureEventLog(EventLogModel& log, std::unique_ptr<CaptureFile> file) {
    std::shared_ptr<CaptureFile> shared = std::move(file);
    log.setLineObserver(
        [&log, shared](std::string_view line, std::chrono::system_clock::time_point time) {
            try {
                shared->write(line, time);
            } catch (const Failure& failure) {
                // Detached before the error line is appended, or that line would come back to the
                // failing file.
                log.setLineObserver({});
                appendErrorLine(log, kCaptureErrorPrefix, failure);
            }
        });
}

} // namespace korvex
