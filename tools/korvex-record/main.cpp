// korvex-record: records the interface boards' reports without a window, for days.

#include "bus/failure.h"
#include "serial/signal_watcher.h"
#include "tools/korvex-record/epoll_event_dispatcher.h"
#include "tools/korvex-record/output_stream.h"
#include "tools/korvex-record/record_options.h"
#include "tools/korvex-record/recorder.h"
#include "traffic/local_time.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

std::string line(const std::string& text) {
    return "korvex-record: " + text + "\n";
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
    // The recorder wakes once for each character read: its loop waits in one epoll set, so a
    // wake-up costs one system call whatever the number of ports.
    std::unique_ptr<EpollEventDispatcher> dispatcher = EpollEventDispatcher::create();
    if (!dispatcher) {
        std::cerr << line("cannot start its event loop: " +
                          korvex::failureText(korvex::systemFailure(errno)));
        return 1;
    }
    QCoreApplication::setEventDispatcher(dispatcher.release());
    QCoreApplication app(argc, argv);
    // Neither stream waits for its reader; they outlive the recorder, which writes at its end.
    OutputStream errorStream(STDERR_FILENO, [&errorStream](std::uint64_t pieces) {
        errorStream.write(line("standard error was not read fast enough: " +
                               std::to_string(pieces) + " lines dropped"));
    });
    const auto complain = [&errorStream](const std::string& text) {
        errorStream.write(line(text));
    };
    OutputStream outStream(STDOUT_FILENO, [&complain](std::uint64_t pieces) {
        complain("standard output was not read fast enough: " + std::to_string(pieces) +
                 " lines dropped");
    });
    for (const auto& [stream, name] : {std::pair{&errorStream, "error"}, {&outStream, "output"}}) {
        if (const int error = stream->ownOpenError()) {
            complain(std::string("standard ") + name +
                     " cannot be written without waiting, and a reader that stops taking it "
                     "holds up the recording: " +
                     korvex::failureText(korvex::systemFailure(error)));
        }
    }
    Recorder recorder(*options, korvex::systemClock(),
                      RecorderStreams{complain, [&outStream](std::string_view bytes) {
                                          return outStream.write(bytes);
                                      }});
    korvex::SignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP}, [&recorder](int signalNumber) {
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
