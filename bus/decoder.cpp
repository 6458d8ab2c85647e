#include "bus/decoder.h"

#include "bus/debugging_values.h"
#include "bus/error_line.h"
#include "bus/event_log.h"
#include "bus/failure.h"
#include "bus/pause.h"
#include "bus/serial_port.h"

#include <limits>

namespace korvex {

Decoder::Decoder(SerialPort& comInterface, EventLog& log, DebuggingValues& values)
    : m_port(comInterface)
    , m_log(log)
    , m_values(values) {}

void Decoder::ProcessReceived() noexcept {
    const auto start = std::chrono::steady_clock::now();
    int passesWithoutCharacters = 0;
    while (passesWithoutCharacters < kMaxPassesWithoutCharacters) {
        std::int16_t count = 0;
        try {
            count = m_port.inBufferCount();
        } catch (const Failure& failure) {
            // Without a count there is no telling whether anything waits; looping on could
            // never end if the port stays broken.
            reportFailure(failure);
            return;
        }
        if (count <= 0)
            return;
        passesWithoutCharacters = runPass() ? 0 : passesWithoutCharacters + 1;
        // A flood must not hold the event loop: repaints, keys and other ports wait on it, and
        // a CTS change is answered within about one pass, not at the slice's end.
        if (m_onYield && (m_port.ctsChangeWaiting() ||
                          std::chrono::steady_clock::now() - start >= kReceiveSlice)) {
            m_onYield();
            return;
        }
    }
}

bool Decoder::runPass() {
    BusEvent report;
    bool taken = false;
    try {
        report.bytes = m_port.input();
        taken = true;
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
    const bool charactersRead = taken && !report.bytes.empty();

    // Without a report there is nothing to log or look up; the debugging update still runs.
    if (taken) {
        report.port = m_port.commPort();
        report.arrival = m_port.inputArrival();
        m_reportArrival = report.arrival;
        report.fixedRow = fixedRowOf(report.bytes);
        busyPause();
        appendReportLine(report.bytes);
        if (report.fixedRow.credit)
            act(*report.fixedRow.credit);
        else if (report.fixedRow.status)
            act(*report.fixedRow.status);
        if (m_onReport)
            m_onReport(report);
    }

    publishDebuggingValues();
    return charactersRead;
}

void Decoder::act(const CreditRow& row) {
    DenominationRow& result = m_denominations[static_cast<std::size_t>(row.denomination)];
    result.rowText = row.rowText;
    m_creditValue = row.creditValue;
    if (result.tally == std::numeric_limits<std::int16_t>::max())
        reportFailure(Failure(kTallyOverflowNumber, std::string(kTallyOverflowDescription)));
    else
        ++result.tally;
    appendReportLine(row.message);
    notifyResultsChanged();
}

void Decoder::act(const StatusRow& row) {
    m_statusText = row.statusText;
    appendReportLine(row.message);
    notifyResultsChanged();
}

void Decoder::notifyResultsChanged() {
    if (!m_onResultsChanged)
        return;
    try {
        m_onResultsChanged();
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

void Decoder::publishDebuggingValues() {
    try {
        publish(0, std::to_string(m_port.inBufferCount()));
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
    try {
        publish(1, std::to_string(m_port.inputLen()));
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
    // What waits is shown, not taken: the next pass reads, logs and explains it.
    try {
        publish(2, m_port.waitingInput());
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

void Decoder::appendReportLine(std::string_view line) {
    try {
        m_log.appendReceived(line, m_reportArrival);
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

void Decoder::publish(int row, std::string_view text) {
    try {
        m_values.setRow(row, text);
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

void Decoder::reportFailure(const Failure& failure) {
    appendErrorLine(m_log, kCommunicationsErrorPrefix, failure);
}

} // namespace korvex
