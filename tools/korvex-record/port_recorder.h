#pragma once

#include "bus/bus_event.h"
#include "serial/port_address.h"
#include "serial/port_control.h"
#include "tools/korvex-record/line_error.h"
#include "traffic/local_time.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace korvex {
class Failure;
}

namespace korvex::record {

inline constexpr std::chrono::milliseconds kFirstReopenDelay{2000};
inline constexpr std::chrono::milliseconds kLongestReopenDelay{30000};

/// One port being recorded: opens it, hands on each report it receives and each line error it
/// reports, and opens it again by itself after a loss. Only listens: it lowers DTR after each
/// open (the board's idle state) and never writes.
///
/// The port control frames what the port receives into whole reports by the report gap and
/// hands them over one Input each; a report still arriving is handed on at a stop or a loss.
/// A report is handed on as the one BusEvent of it, made here: the port's number, its arrival
/// (its first character's take from the line), its bytes as the port control gave them (moved,
/// not copied) and the fixed row its code head matches; whoever keeps the bus state fills in
/// the rest. A line error is handed on with the time it is handed on.
///
/// A loss (unplugged, hung up, connection gone) gives one line to `complain`; the port is then
/// opened again after kFirstReopenDelay, the delay doubling after each failed try up to
/// kLongestReopenDelay, and one line goes to `complain` when it is back. A device path is
/// looked up afresh at each open, so a /dev/serial/by-id/ name follows its adapter to another
/// ttyUSB number. A device is read on the thread of the Qt event loop (DeviceReading::EventLoop)
/// unless `factory` makes the backends. Lives on the thread of the Qt event loop.
class PortRecorder {
public:
    /// Takes a report's event, to fill in its explanation and hand it on.
    using ReportSink = std::function<void(BusEvent& event)>;
    using LineErrorSink = std::function<void(const LineError& lineError)>;
    using Complain = std::function<void(const std::string& line)>;

    /// `number` is the port's place among the --port options (from 1).
    /// `reportGapMs` is the line quiet that ends a report (the port's own when none).
    PortRecorder(int number, PortAddress portAddress, std::optional<int> reportGapMs, Clock clock,
                 ReportSink reportSink, LineErrorSink lineErrorSink, Complain complain,
                 PortControl::BackendFactory factory = {});
    ~PortRecorder();
    PortRecorder(const PortRecorder&) = delete;
    PortRecorder& operator=(const PortRecorder&) = delete;

    using Opened = std::function<void(const std::optional<Failure>& failure)>;
    /// The first open, which holds nothing up (a network port's connection and negotiation
    /// run from the event loop, as every reopen does): `opened` is called from the event loop
    /// with its failure, if any, without trying again; not after stop().
    void open(Opened opened);
    /// After a failed first open: says so and keeps trying as after a loss.
    void keepTrying(const Failure& failure);
    /// Hands on what has been received, closes the port and stops trying.
    void stop();

    int number() const { return m_number; }
    /// The written form of the port, as given.
    const std::string& portText() const { return m_portText; }
    bool isOpen() const { return m_control.isOpen(); }

private:
    void beginOpen();
    void onOpened(const std::optional<Failure>& failure);
    void onComm();
    /// Hands on every report waiting.
    void drain();
    void handOn(std::string report, const Arrival& arrival);
    void lose(const Failure& failure);
    void tryAgain();
    /// The port's name for a line: "port N (PORT)", with the device it leads to when a path
    /// names a link.
    std::string title(bool withTarget) const;

    int m_number;
    PortAddress m_portAddress;
    std::string m_portText;
    Clock m_clock;
    ReportSink m_reportSink;
    LineErrorSink m_lineErrorSink;
    Complain m_complain;
    PortControl m_control;
    QTimer m_reopenTimer;
    /// Until the first open ended: where its end goes.
    Opened m_opened;
    std::chrono::milliseconds m_reopenDelay = kFirstReopenDelay;
    bool m_stopped = false;
    /// Whether the port has been open since the start: it is "back", not just "open".
    bool m_wasOpen = false;
};

} // namespace korvex::record
