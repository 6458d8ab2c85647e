#include "app/program.h"

#include "app/capture_file.h"
#include "app/events_file.h"
#include "app/pcap_file.h"
#include "bus/failure.h"
#include "bus/printable_text.h"
#include "bus/serial_port.h"
#include "serial/signal_watcher.h"
#include "ui/bus_traffic.h"
#include "ui/event_log_model.h"
#include "ui/main_window.h"
#include "ui/secondary_windows.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace korvex {

namespace {

bool hasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

/// Started from a desktop's menu rather than a terminal: nobody would read stderr.
bool startedWithoutTerminal() {
    return ::isatty(STDIN_FILENO) == 0 && ::isatty(STDERR_FILENO) == 0;
}

/// A capture, events or pcapng file that cannot be opened: the reason on stderr, and in an error
/// box where nobody would read stderr.
int fileFailure(const char* what, const std::string& path, const Failure& failure) {
    const std::string text = std::string("cannot open the ") + what + " " + printableText(path) +
                             ": " + failureText(failure);
    std::fprintf(stderr, "korvex: %s\n", text.c_str());
    if (hasDisplay() && startedWithoutTerminal())
        QMessageBox::critical(nullptr, QStringLiteral("korvex"), QString::fromStdString(text));
    return 1;
}

} // namespace

std::string startupFailureText(const std::string& device, int number,
                               const std::string& description) {
    std::string text = "cannot open Comm 1 (" + printableText(device) + "): " + description + " (" +
                       std::to_string(number) + ")";
    if (number == EACCES)
        text += "\nTo use the port, join the group that owns it (usually dialout: "
                "sudo usermod -aG dialout $USER), then log out and log in again.";
    return text;
}

int runProgram(ProgramSetup setup) {
    // SIGTERM and SIGINT end the program as EXIT does, so that the port and the files are
    // closed on the way out.
    int stopSignal = 0;
    const SignalWatcher stopSignals({SIGTERM, SIGINT}, [&stopSignal](int number) {
        stopSignal = number;
        QCoreApplication::exit(0);
    });

    std::unique_ptr<CaptureFile> capture;
    if (!setup.captureFile.empty()) {
        try {
            capture = std::make_unique<CaptureFile>(setup.captureFile);
        } catch (const Failure& failure) {
            return fileFailure("capture file", setup.captureFile, failure);
        }
    }

    std::unique_ptr<EventsFile> events;
    if (!setup.eventsFile.empty()) {
        try {
            events = std::make_unique<EventsFile>(setup.eventsFile);
        } catch (const Failure& failure) {
            return fileFailure("events file", setup.eventsFile, failure);
        }
    }

    std::unique_ptr<PcapFile> pcap;
    if (!setup.pcapFile.empty()) {
        try {
            pcap = std::make_unique<PcapFile>(
                setup.pcapFile,
                std::vector<std::string>(setup.portAddresses.begin(), setup.portAddresses.end()));
        } catch (const Failure& failure) {
            return fileFailure("pcapng file", setup.pcapFile, failure);
        }
    }

    QPointer<MainWindow> window =
        new MainWindow(std::move(setup.comInterface), setup.portAddresses);
    window->busTraffic().setPortNames(
        std::vector<std::string>(setup.portAddresses.begin(), setup.portAddresses.end()));
    if (capture)
        captureEventLog(window->eventLog(), std::move(capture));
    if (events)
        recordEvents(window->busTraffic(), window->eventLog(), std::move(events));
    if (pcap)
        recordPcap(window->busTraffic(), window->eventLog(), std::move(pcap));

    // Step 1 of the start-up order: the splash, before the port opens and the window shows.
    showSplash();

    try {
        window->startupOpen();
    } catch (const Failure& failure) {
        delete window;
        deleteSecondaryWindows();
        const std::string text =
            startupFailureText(setup.portAddresses[0], failure.number(), failure.description());
        std::fprintf(stderr, "korvex: %s\n", text.c_str());
        if (hasDisplay())
            QMessageBox::critical(nullptr, QStringLiteral("korvex"), QString::fromStdString(text));
        return 1;
    }

    window->showStarted();
    const int status = QApplication::exec();
    // After EXIT the main window and others may still be there; deleting the main window
    // releases the port.
    delete window;
    deleteSecondaryWindows();
    if (stopSignal != 0)
        std::fprintf(stderr, "korvex: stopped by %s; the port and the files are closed\n",
                     stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
    return status;
}

} // namespace korvex
