// korvex-record: records the interface boards' reports without a window, for days.

#include "tools/korvex-record/local_time.h"
#include "tools/korvex-record/record_options.h"
#include "tools/korvex-record/recorder.h"
#include "tools/korvex-record/signal_watcher.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

void complain(const std::string& line) {
    const std::string text = "korvex-record: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int writeOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace korvex::record;
    const korvex::ParseResult<RecordOptions> options =
        parseRecordOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> status = finishRecordOptions(options, std::cout, std::cerr))
        return *status;

    // A reader of stdout that goes away must not end the recording.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    Recorder recorder(*options, systemClock(), RecorderStreams{&complain, &writeOut});
    SignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP}, [&recorder](int signalNumber) {
        if (signalNumber == SIGHUP) {
            recorder.reopenFiles();
            return;
        }
        recorder.stop();
        QCoreApplication::exit(0);
    });
    if (!recorder.start([] { QCoreApplication::exit(1); }))
        return 1;
    return QCoreApplication::exec();
}
