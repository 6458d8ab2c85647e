#pragma once

#include <QString>
#include <QTemporaryFile>

namespace korvex::test {

/// Redirects this process's stderr into a temporary file while alive.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    /// Puts stderr back and gives what was written to it meanwhile.
    QString text();

private:
    void restore();

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace korvex::test
