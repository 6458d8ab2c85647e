/*
 * Points the stderr descriptor at a temporary file, which also catches direct writes, until text()
 * or the destructor restores it.
 */
#include "tests/support/stderr_capture.h"

#include <cstdio>
#include <unistd.h>

namespace korvex::test {

StderrCapture::StderrCapture() {
    m_file.open();
    // Text buffered earlier must go to the old stderr, not into the file.
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    restore();
}

QString StderrCapture::text() {
    restore();
    m_file.seek(0);
    return QString::fromLocal8Bit(m_file.readAll());
}

void StderrCapture::restore() {
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
}

} // namespace korvex::test
