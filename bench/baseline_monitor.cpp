// The flood bench's baseline: a lean serial monitor as users run them. Reads a serial device
// (a pseudo-terminal the bench made) raw at 9600 8N1 and appends what each read gives as one
// line to a QPlainTextEdit of List1's size that keeps its last kBlockLimit lines. Nothing else
// happens per read: no framing, no timer, no stamp.
// Usage: korvex_bench_baseline_monitor DEVICE

#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kBlockLimit = 1000;

} // namespace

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
    text.setMaximumBlockCount(kBlockLimit);
    text.resize(185, 485);
    text.show();

    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &text, [&] {
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.appendPlainText(QString::fromLatin1(buffer, n));
    });
    const int status = QApplication::exec();
    ::close(fd);
    return status;
}
