#include "tools/korvex-record/port_recorder.h"

#include "bus/code_tables.h"
#include "bus/comm_event.h"
#include "bus/failure.h"
#include "bus/line_errors.h"
#include "bus/printable_text.h"
#include "serial/backend_factory.h"
#include "serial/tty/device_backend.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace korvex::record {

namespace {

std::string delayText(std::chrono::milliseconds delay) {
    return std::to_string(delay.count() / 1000) + " s";
}

/// The backend of a port as the recorder reads it: a device read on the event loop's thread,
/// which does nothing but take and write reports, so each report completes, is taken and
/// written there without a thread per port and a hand-over per report.
std::unique_ptr<PortBackend> recorderBackend(const PortAddress& portAddress) {
    if (const auto* device = std::get_if<DevicePort>(&portAddress)) {
        auto backend = std::make_unique<DeviceBackend>(device->path);
        backend->setReading(DeviceReading::EventLoop);
        return backend;
    }
    return makeBackend(portAddress);
}

} // namespace

PortRecorder::PortRecorder(int number, PortAddress portAddress, std::optional<int> reportGapMs,
                           Clock clock, ReportSink reportSink, LineErrorSink lineErrorSink,
                           Complain complain, PortControl::BackendFactory factory)
    : m_number(number)
    , m_portAddress(portAddress)
    , m_portText(portAddressText(portAddress))
    , m_clock(std::move(clock))
    , m_reportSink(std::move(reportSink))
    , m_lineErrorSink(std::move(lineErrorSink))
    , m_complain(std::move(complain))
    , m_control(PortMap{std::move(portAddress), DevicePort{}},
                factory ? std::move(factory) : PortControl::BackendFactory(&recorderBackend)) {
    m_control.setCommPort(1);
    if (reportGapMs)
        m_control.setReportGap(std::chrono::milliseconds(*reportGapMs));
    m_control.setOnComm([this] { onComm(); });
    m_reopenTimer.setSingleShot(true);
    QObject::connect(&m_reopenTimer, &QTimer::timeout, [this] { tryAgain(); });
}

PortRecorder::~PortRecorder() {
    stop();
}

void PortRecorder::open(Opened opened) {
    m_opened = std::move(opened);
    beginOpen();
}

void PortRecorder::beginOpen() {
    try {
        m_control.openAsync([this](std::optional<Failure> failure) { onOpened(failure); });
    } catch (const Failure& failure) {
        // Fails at once only for an unknown port: it ends as a failed open does, from the loop.
        QTimer::singleShot(0, &m_reopenTimer, [this, failure] { onOpened(failure); });
    }
}

void PortRecorder::onOpened(const std::optional<Failure>& failure) {
    if (m_stopped)
        return;
    if (!failure) {
        try {
            m_control.setDTREnable(false);
        } catch (const Failure&) {
            // A pseudo-terminal has no DTR; nothing was raised, so there is nothing to lower.
        }
    }
    if (m_opened) {
        // The first open: its end goes to the recorder.
        std::exchange(m_opened, nullptr)(failure);
        if (!failure)
            drain();
        return;
    }
    if (failure) {
        m_reopenDelay = std::min(m_reopenDelay * 2, kLongestReopenDelay);
        m_reopenTimer.start(m_reopenDelay);
        return;
    }
    m_complain(title(true) + (m_wasOpen ? " is back" : " is open"));
    drain();
}

void PortRecorder::keepTrying(const Failure& failure) {
    m_complain("cannot open " + title(false) + ": " + failureText(failure) +
               "; trying again every " + delayText(kFirstReopenDelay) + " (later every " +
               delayText(kLongestReopenDelay) + ")");
    m_reopenDelay = kFirstReopenDelay;
    m_reopenTimer.start(m_reopenDelay);
}

void PortRecorder::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_reopenTimer.stop();
    if (m_control.isOpen()) {
        m_control.completeArriving();
        drain();
    }
    m_control.setPortOpen(false);
}

void PortRecorder::onComm() {
    const std::int16_t code = m_control.commEvent();
    if (code == CommEvent::kReceive) {
        drain();
        return;
    }
    // The line errors are logged as the window logs them.
    if (const std::string_view line = lineErrorText(code); !line.empty())
        m_lineErrorSink(LineError{m_number, m_clock(), std::string(line)});
}

void PortRecorder::drain() {
    try {
        // Input takes the oldest whole report; an empty take means nothing more waits. A
        // lost port hands out what came before the loss, then fails.
        while (m_control.isOpen()) {
            std::string report = m_control.input();
            if (report.empty())
                break;
            handOn(std::move(report), m_control.inputArrival());
        }
    } catch (const Failure& failure) {
        lose(failure);
    }
}

void PortRecorder::handOn(std::string report, const Arrival& arrival) {
    BusEvent event;
    event.port = m_number;
    event.arrival = arrival;
    event.bytes = std::move(report);
    event.fixedRow = fixedRowOf(event.bytes);
    m_reportSink(event);
}

void PortRecorder::lose(const Failure& failure) {
    m_control.setPortOpen(false);
    m_wasOpen = true;
    if (m_stopped)
        return;
    m_complain(title(false) + " lost: " + failureText(failure) + "; opening it again every " +
               delayText(kFirstReopenDelay) + " (later every " + delayText(kLongestReopenDelay) +
               ")");
    m_reopenDelay = kFirstReopenDelay;
    m_reopenTimer.start(m_reopenDelay);
}

void PortRecorder::tryAgain() {
    if (m_stopped)
        return;
    beginOpen();
}

std::string PortRecorder::title(bool withTarget) const {
    std::string text = "port " + std::to_string(m_number) + " (" + printableText(m_portText);
    const auto* device = std::get_if<DevicePort>(&m_portAddress);
    if (withTarget && device) {
        char target[PATH_MAX];
        if (::realpath(device->path.c_str(), target) && device->path != target)
            text += " on " + printableText(target);
    }
    return text + ")";
}

} // namespace korvex::record
