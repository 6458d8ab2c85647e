// The flood bench's baseline: what a generic serial monitor does with the same line. Reads a
// serial device (a pseudo-terminal the bench made) raw at 9600 8N1 and appends each report
// (what came before 10 ms of quiet, at most 256 characters) as one line to a QPlainTextEdit
// of List1's size.
// Usage: korvex_bench_baseline_monitor DEVICE

#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvex_bench_baseline_monitor DEVICE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (fd < 0 || tcgetattr(fd, &settings) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    cfmakeraw(&settings);
    cfsetspeed(&settings, B9600);
    settings.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &settings);

    QPlainTextEdit text;
    text.setWindowTitle(QStringLiteral("korvex bench baseline"));
    text.setReadOnly(true);
    text.resize(185, 485);
    text.show();

    QByteArray report;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(10);
    const auto appendReport = [&] {
        if (report.isEmpty())
            return;
        text.appendPlainText(QString::fromLatin1(report));
        report.clear();
    };
    QObject::connect(&quiet, &QTimer::timeout, &text, appendReport);

    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &text, [&] {
        char buffer[1024];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                report += buffer[i];
                if (report.size() == 256)
                    appendReport();
            }
        }
        quiet.start();
    });
    const int status = QApplication::exec();
    ::close(fd);
    return status;
}
