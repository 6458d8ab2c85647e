#include "tools/korvex-record/recorder.h"

#include "bus/port_failure.h"
#include "bus/printable_text.h"
#include "tools/korvex-record/output_lines.h"

#include <cstring>

namespace korvex::record {

namespace {

std::string failureText(const PortFailure& failure) {
    return failure.description() + " (" + std::to_string(failure.number()) + ")";
}

} // namespace

Recorder::Recorder(const RecordOptions& options, Clock clock, RecorderStreams streams,
                   PortControl::BackendFactory factory)
    : m_options(options)
    , m_clock(std::move(clock))
    , m_streams(std::move(streams))
    , m_factory(std::move(factory))
    , m_busStates(m_options.ports.size()) {}

Recorder::~Recorder() {
    stop();
}

std::unique_ptr<RecordFile> Recorder::makeFile(const std::string& path, RecordFileSetup setup) {
    setup.path = path;
    setup.rotation = m_options.rotation;
    setup.clock = m_clock;
    setup.complain = m_streams.complain;
    try {
        return std::make_unique<RecordFile>(std::move(setup));
    } catch (const PortFailure& failure) {
        m_streams.complain("cannot create " + printableText(path) + ": " + failureText(failure));
        return nullptr;
    }
}

bool Recorder::start() {
    const bool tagPort = m_options.ports.size() > 1;
    if (m_options.logFile) {
        RecordFileSetup setup;
        setup.droppedEntry = [tagPort](int port, std::uint64_t count, TimePoint time) {
            return captureDroppedEntry(port, count, time, tagPort);
        };
        m_capture = makeFile(*m_options.logFile, std::move(setup));
        if (!m_capture)
            return false;
    }
    if (m_options.eventsFile && *m_options.eventsFile != kStandardOutput) {
        RecordFileSetup setup;
        setup.droppedEntry = &eventDroppedEntry;
        m_events = makeFile(*m_options.eventsFile, std::move(setup));
        if (!m_events)
            return false;
    }

    if (m_options.pcapFile) {
        RecordFileSetup setup;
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
            [this](Recorded recorded) { take(recorded); }, m_streams.complain, m_factory));
    }
    std::vector<std::pair<PortRecorder*, PortFailure>> failed;
    for (const auto& port : m_ports) {
        if (auto failure = port->open())
            failed.emplace_back(port.get(), *failure);
    }
    if (failed.size() == m_ports.size()) {
        for (const auto& [port, failure] : failed)
            m_streams.complain("cannot open port " + std::to_string(port->number()) + " (" +
                               printableText(port->portText()) + "): " + failureText(failure));
        m_streams.complain("no port could be opened: nothing to record");
        m_ports.clear();
        return false;
    }
    std::string names;
    for (const auto& port : m_ports)
        names += std::string(names.empty() ? "" : ", ") + "port " + std::to_string(port->number()) +
                 " (" + printableText(port->portText()) + ")";
    m_streams.complain("recording " + names);
    for (const auto& [port, failure] : failed)
        port->keepTrying(failure);
    return true;
}

void Recorder::stop() {
    for (const auto& port : m_ports)
        port->stop();
    m_ports.clear();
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

void Recorder::take(const Recorded& recorded) {
    if (m_capture)
        m_capture->write(recorded.port, recorded.time,
                         captureEntry(recorded, m_options.ports.size() > 1));
    if (recorded.kind == Recorded::Kind::LineError) {
        if (m_options.humanLines())
            writeOut(humanLine(recorded, {}));
        return;
    }

    const ReportExplanation explanation =
        m_busStates[static_cast<std::size_t>(recorded.port - 1)].observe(recorded.bytes,
                                                                         recorded.time);
    const bool eventsToStdout = m_options.eventsFile == std::string(kStandardOutput);
    if (m_events || eventsToStdout) {
        const std::string entry = eventEntry(recorded, explanation);
        if (m_events)
            m_events->write(recorded.port, recorded.time, entry);
        else
            writeOut(entry);
    }
    if (m_pcap)
        m_pcap->write(recorded.port, recorded.time, pcapEntry(recorded, explanation));
    if (m_options.humanLines())
        writeOut(humanLine(recorded, explanation.summary));
}

void Recorder::writeOut(std::string_view bytes) {
    if (m_outBroken)
        return;
    if (const int error = m_streams.out(bytes)) {
        m_outBroken = true;
        m_streams.complain("standard output cannot be written any more: " +
                           failureText(PortFailure(error, std::strerror(error))) +
                           "; nothing more goes there");
    }
}

} // namespace korvex::record
