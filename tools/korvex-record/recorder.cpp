/*
 * Runs the recording: it creates the output files, opens the ports, and turns what the ports hand
 * over into lines and packets for the outputs asked for. start makes the files before the ports,
 * so a report finds its outputs ready. Reports reach take, which explains them from the port's bus
 * state before writing; line errors reach takeLineError, which passes them through a repeat
 * limiter whose counts a timer writes later. stop ends the ports before the files, so that what
 * the ports still hold can be written.
 */
#include "tools/korvex-record/recorder.h"

#include "bus/failure.h"
#include "bus/mdb_pcapng.h"
#include "bus/printable_text.h"
#include "korvex/version.h"
#include "traffic/capture_lines.h"
#include "traffic/event_lines.h"
#include "traffic/human_line.h"
#include "traffic/pcap_packets.h"

#include <algorithm>

namespace korvex::record {

namespace {

/// The pcapng file's header (bus/mdb_pcapng.h): the section naming korvex-record, one
/// interface for each of `portTexts` (port 1 first).
std::string pcapHeader(const std::vector<std::string>& portTexts) {
    return mdbSection(std::string("korvex-record ") + kVersionNumber, portTexts);
}

} // namespace

// m_busStates is sized from m_options, which the class declares earlier and so initialises first.
// The timer is single-shot because the wait varies: its handler writes the counts due, and
// scheduleCounts arms it again if others remain.
Recorder::Recorder(const RecordOptions& options, Clock clock, RecorderStreams streams,
                   PortControl::BackendFactory factory)
    : m_options(options)
    , m_clock(std::move(clock))
    , m_streams(std::move(streams))
    , m_factory(std::move(factory))
    , m_busStates(m_options.ports.size()) {
    m_countTimer.setSingleShot(true);
    QObject::connect(&m_countTimer, &QTimer::timeout, [this] {
        writeCounts(RepeatLimiter::Clock::now());
        scheduleCounts();
    });
}

Recorder::~Recorder() {
    stop();
}

// Fills in the settings the three files share; the caller sets beforehand what differs, such as
// the dropped entry. A Failure thrown while creating the file becomes one message and a null
// pointer, which start turns into false.
std::unique_ptr<LineFile> Recorder::makeFile(const std::string& path, LineFileSetup setup) {
    setup.path = path;
    setup.rotation = m_options.rotation;
    setup.onFailure = WriteFailure::KeepAndRetry;
    setup.clock = m_clock;
    setup.complain = m_streams.complain;
    try {
        return std::make_unique<LineFile>(std::move(setup));
    } catch (const Failure& failure) {
        m_streams.complain("cannot create " + printableText(path) + ": " + failureText(failure));
        return nullptr;
    }
}

bool Recorder::start(std::function<void()> nothingToRecord) {
    const bool tagPort = m_options.ports.size() > 1;
    if (m_options.logFile) {
        LineFileSetup setup;
        setup.droppedEntry = [tagPort](int port, std::uint64_t count, TimePoint time) {
            return captureDroppedEntry(port, count, time, tagPort);
        };
        m_capture = makeFile(*m_options.logFile, std::move(setup));
        if (!m_capture)
            return false;
    }
    if (m_options.eventsFile && *m_options.eventsFile != kStandardOutput) {
        LineFileSetup setup;
        setup.droppedEntry = &eventDroppedEntry;
        m_events = makeFile(*m_options.eventsFile, std::move(setup));
        if (!m_events)
            return false;
    }

    if (m_options.pcapFile) {
        LineFileSetup setup;
        setup.droppedEntry = &pcapDroppedEntry;
        std::vector<std::string> portTexts;
        for (const PortAddress& port : m_options.ports)
            portTexts.push_back(portAddressText(port));
        setup.fileHeader = pcapHeader(portTexts);
        m_pcap = makeFile(*m_options.pcapFile, std::move(setup));
        if (!m_pcap)
            return false;
    }

    for (std::size_t i = 0; i < m_options.ports.size(); ++i) {
        m_ports.push_back(std::make_unique<PortRecorder>(
            static_cast<int>(i + 1), m_options.ports[i], m_options.reportGapMs, m_clock,
            [this](BusEvent& event) { take(event); },
            [this](const LineError& lineError) { takeLineError(lineError); }, m_streams.complain,
            m_factory));
    }
    m_nothingToRecord = std::move(nothingToRecord);
    m_firstOpens.assign(m_ports.size(), std::nullopt);
    // The count is complete before the first open, so an open that ended at once could not bring
    // it to 0 while other ports are still to be opened. With three ports it goes from 3 to 0 and
    // firstOpensEnded runs once.
    m_opensLeft = m_ports.size();
    for (std::size_t i = 0; i < m_ports.size(); ++i) {
        m_ports[i]->open([this, i](const std::optional<Failure>& failure) {
            m_firstOpens[i] = failure;
            if (--m_opensLeft == 0)
                firstOpensEnded();
        });
    }
    return true;
}

void Recorder::firstOpensEnded() {
    const bool noneOpen = std::all_of(m_firstOpens.begin(), m_firstOpens.end(),
                                      [](const auto& failure) { return failure.has_value(); });
    if (noneOpen) {
        for (std::size_t i = 0; i < m_ports.size(); ++i)
            m_streams.complain("cannot open port " + std::to_string(m_ports[i]->number()) + " (" +
                               printableText(m_ports[i]->portText()) +
                               "): " + failureText(*m_firstOpens[i]));
        m_streams.complain("no port could be opened: nothing to record");
        if (m_nothingToRecord)
            m_nothingToRecord();
        return;
    }
    // Ports whose first open failed are named too, since keepTrying below goes on with them.
    std::string names;
    for (const auto& port : m_ports)
        names += std::string(names.empty() ? "" : ", ") + "port " + std::to_string(port->number()) +
                 " (" + printableText(port->portText()) + ")";
    m_streams.complain("recording " + names);
    for (std::size_t i = 0; i < m_ports.size(); ++i) {
        if (m_firstOpens[i])
            m_ports[i]->keepTrying(*m_firstOpens[i]);
    }
}

// Ports stop while the files are still open, so their last reports can pass through take. The
// counts are asked for one window ahead, which brings in those whose window has not ended yet. A
// second call, as from the destructor after an explicit stop, finds no ports and no files left.
void Recorder::stop() {
    for (const auto& port : m_ports)
        port->stop();
    m_ports.clear();
    // The counts of line errors not yet told go in before the files close.
    writeCounts(RepeatLimiter::Clock::now() + RepeatLimiter::kWindow);
    m_countTimer.stop();
    m_capture.reset();
    m_events.reset();
    m_pcap.reset();
}

void Recorder::reopenFiles() {
    if (m_capture)
        m_capture->reopen();
    if (m_events)
        m_events->reopen();
    if (m_pcap)
        m_pcap->reopen();
}

void Recorder::take(BusEvent& event) {
    BusState& state = m_busStates[static_cast<std::size_t>(event.port - 1)];
    // This comes before any writing, because the outputs below read the explanation and totals
    // from the event. The state carries over to the port's later reports, so a report must be
    // observed once and in order.
    event.explanation = state.observe(event.bytes, event.arrival.wall);
    if (state.lastReportCountedMoney())
        event.totals = state.money().totals;
    const std::string stamp = m_stamps.format(event.arrival.wall);
    if (m_capture)
        m_capture->write(event.port, event.arrival.wall,
                         captureReportLines(event, stamp, portTag(event.port)));
    // At most one of m_events and eventsToStdout holds, since start makes no file for "-".
    const bool eventsToStdout = m_options.eventsFile == std::string(kStandardOutput);
    if (m_events || eventsToStdout) {
        const std::string line = eventLine(event, stamp);
        if (m_events)
            m_events->write(event.port, event.arrival.wall, line);
        else
            writeOut(line);
    }
    if (m_pcap)
        m_pcap->write(event.port, event.arrival.wall, pcapPacket(event));
    // --events - turns humanLines() off, so standard output carries JSON Lines or human lines,
    // never a mixture.
    if (m_options.humanLines())
        writeOut(humanLine(stamp, event.port, event.bytes, event.explanation.summary));
}

void Recorder::takeLineError(const LineError& lineError) {
    // The key joins port and text with a tab, such as "2\tFraming Error", so the same error on two
    // ports is limited separately and writeCounts can split the two again.
    const bool now = m_lineErrors.take(std::to_string(lineError.port) + '\t' + lineError.text,
                                       RepeatLimiter::Clock::now());
    scheduleCounts();
    if (now)
        writeLineError(lineError);
}

void Recorder::writeLineError(const LineError& lineError) {
    const std::string stamp = m_stamps.format(lineError.time);
    if (m_capture)
        m_capture->write(lineError.port, lineError.time,
                         captureLine(stamp, lineError.text, portTag(lineError.port)));
    if (m_options.humanLines())
        writeOut(humanLine(stamp, lineError.port, lineError.text, {}));
}

std::optional<int> Recorder::portTag(int port) const {
    return m_options.ports.size() > 1 ? std::optional<int>(port) : std::nullopt;
}

void Recorder::writeCounts(RepeatLimiter::Clock::time_point by) {
    for (const std::string& line : m_lineErrors.due(by)) {
        // The first tab ends the port number: "2\tFraming Error (repeated 5 times)" gives port 2
        // and the rest as text. The time given is that of writing the count, not of the errors it
        // sums up.
        const auto tab = line.find('\t');
        writeLineError(LineError{std::stoi(line.substr(0, tab)), m_clock(), line.substr(tab + 1)});
    }
}

void Recorder::scheduleCounts() {
    const std::optional<std::chrono::milliseconds> wait =
        m_lineErrors.waitForDue(RepeatLimiter::Clock::now());
    // A timer already running is left to finish, as its handler calls this again for what remains.
    if (!wait)
        m_countTimer.stop();
    else if (!m_countTimer.isActive())
        m_countTimer.start(*wait);
}

void Recorder::writeOut(std::string_view bytes) {
    // The first failed write ends standard output for good, with one message instead of one for
    // each line; the files are still written.
    if (m_outBroken)
        return;
    if (const int error = m_streams.out(bytes)) {
        m_outBroken = true;
        m_streams.complain("standard output cannot be written any more: " +
                           failureText(systemFailure(error)) + "; nothing more goes there");
    }
}

} // namespace korvex::record
