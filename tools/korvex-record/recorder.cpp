#include "recorder.h"

#include "bus/port_failure.h"
#include "output_lines.h"
#include "printable_text.h"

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
    , m_factory(std::move(factory)) {}

Recorder::~Recorder() {
    stop();
}

bool Recorder::start() {
    const bool tagPort = m_options.ports.size() > 1;
    if (m_options.logFile) {
        RecordFileSetup setup;
        setup.path = *m_options.logFile;
        setup.rotation = m_options.rotation;
        setup.clock = m_clock;
        setup.complain = m_streams.complain;
        setup.droppedEntry = [tagPort](int port, std::uint64_t count, TimePoint time) {
            return captureDroppedEntry(port, count, time, tagPort);
        };
        try {
            m_capture = std::make_unique<RecordFile>(std::move(setup));
        } catch (const PortFailure& failure) {
            m_streams.complain("cannot create the capture file " + printable(*m_options.logFile) +
                               ": " + failureText(failure));
            return false;
        }
    }

    for (std::size_t i = 0; i < m_options.ports.size(); ++i) {
        m_ports.push_back(std::make_unique<PortRecorder>(
            static_cast<int>(i + 1), m_options.ports[i], m_clock,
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
                               printable(port->portText()) + "): " + failureText(failure));
        m_streams.complain("no port could be opened: nothing to record");
        m_ports.clear();
        return false;
    }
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
}

void Recorder::reopenFiles() {
    if (m_capture)
        m_capture->reopen();
    if (m_events)
        m_events->reopen();
}

void Recorder::take(const Recorded& recorded) {
    if (m_capture)
        m_capture->write(recorded.port, recorded.time,
                         captureEntry(recorded, m_options.ports.size() > 1));
    if (m_options.humanLines()) {
        const std::string_view explanation = recorded.kind == Recorded::Kind::Report
                                                 ? fixedMessage(recorded.bytes)
                                                 : std::string_view();
        writeOut(humanLine(recorded, explanation));
    }
}

void Recorder::writeOut(std::string_view bytes) {
    if (m_outBroken)
        return;
    if (!m_streams.out(bytes)) {
        m_outBroken = true;
        m_streams.complain("standard output cannot be written any more; recording goes on "
                           "into the files");
    }
}

} // namespace korvex::record
