#pragma once

#include "traffic/line_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class BusTraffic;
class EventLog;
struct BusEvent;

/// Prefix of the error line logged when a write to the pcapng file fails.
inline constexpr std::string_view kPcapErrorPrefix = "Pcap File Error, ";

/// The pcapng file of `--pcap` (bus/mdb_pcapng.h): a section of its own from the open on
/// (a file appended to holds one section per run), one interface per port, one packet per
/// report received and frame sent, each block written with one write call as it comes,
/// nothing buffered (line_file.h: whole, never waiting long).
class PcapFile {
public:
    /// Opens `path` for appending, creating it when missing, without waiting for a reader,
    /// and writes the section header and an interface for each of `portNames` (port 1
    /// first). Throws Failure with errno and its strerror text when it cannot.
    PcapFile(const std::string& path, const std::vector<std::string>& portNames);

    /// Writes the packet for `event`. Throws Failure (errno, strerror) when the write
    /// fails, or a reader stalls.
    void write(const BusEvent& event);

private:
    LineFile m_file;
};

/// Writes every event `traffic` records from now on into `file`, which the connection then
/// owns. The first failing write stops the file and appends one error line
/// (kPcapErrorPrefix, description, number) to `log`.
void recordPcap(BusTraffic& traffic, EventLog& log, std::unique_ptr<PcapFile> file);

} // namespace korvex
