// The pcapng file, read by tools nobody here wrote: tshark and capinfos (Wireshark) for the
// blocks, the times and the comments, dpkt for the packets' bytes.

#include "app/pcap_file.h"
#include "bus/failure.h"
#include "bus/frame_explainer.h"
#include "bus/mdb_pcapng.h"
#include "bus/report_explainer.h"
#include "bus/response_frames.h"
#include "ui/bus_traffic.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace korvex {
namespace {

/// What `command` prints on stdout (stderr dropped).
std::string run(const std::string& command) {
    // Stays empty both when the shell cannot be started and when the command prints nothing. The
    // exit status is dropped, so callers judge by the output alone.
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

bool haveTshark() {
    // The shell's "command -v" prints something only for a command it finds, so empty output means
    // the tool is missing. Both tools are needed.
    return !run("command -v tshark").empty() && !run("command -v capinfos").empty();
}

/// tshark's version as major * 100 + minor; 0 when it does not say.
int tsharkVersion() {
    std::smatch match;
    const std::string text = run("tshark -v");
    if (!std::regex_search(text, match, std::regex(R"(TShark \(Wireshark\) (\d+)\.(\d+))")))
        return 0;
    // "TShark (Wireshark) 4.2.1" gives 402 and 3.6 gives 306, so versions compare as plain
    // integers.
    return std::stoi(match[1]) * 100 + std::stoi(match[2]);
}

// Only text closed by a line end counts: "a\nb\n" gives two rows, not three, and empty output
// gives none. Tests can therefore compare the number of rows with the number of packets.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// The input for one packet: its time in milliseconds since the epoch, the port, the direction and
// the bytes. A message is set only where the packet is to carry the text of a code row as well.
struct Written {
    std::int64_t msecs;
    int port;
    Direction direction;
    std::string raw;
    std::string message;
};

// A changer's coin, a validator's bill, a report not in the board's text form, and a frame
// sent on port 2: the bytes each packet must hold after the pseudo-header's 00.
const std::vector<Written> kWritten = {
    {1798195505053, 1, Direction::Received, "08 50 00",
     "Received a Nickel, Warning Nickel Tube Low"},
    {1798195505181, 1, Direction::Received, "30 80 09", ""},
    {1798195505246, 1, Direction::Received, std::string("\x01\x02zz", 4), ""},
    {1798195505400, 2, Direction::Sent, std::string(kSetupReplyFrame), ""},
};
// In the order of kWritten, with the computed check byte set apart on its own line. It is the low
// byte of the sum of the data: 08 + 50 + 00 = 58 and 30 + 80 + 09 = b9. The third packet is not in
// the board's text form, so its four bytes stand as they came and no check byte follows.
const std::vector<std::string> kPacketHex = {
    "00fe08085000"
    "58",
    "00fe30308009"
    "b9",
    "00fe00"
    "01027a7a",
    "00fe10"
    "010100010102300d"
    "43",
};

// Writes kWritten to a new file for each test. GoogleTest builds a new fixture object every time,
// so no test sees another's file.
class PcapFileTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can rely on both
        // tools and on a written file.
        if (!haveTshark())
            GTEST_SKIP() << "tshark and capinfos are not installed (Debian package tshark)";
        path = dir.path().toStdString() + "/traffic.pcapng";
        // The file object is local to SetUp and destroyed at its end, so the writer is gone before
        // an outside tool reads the path.
        PcapFile file(path, {"/dev/ttyUSB0", "rfc2217://[::1]:2217"});
        for (const Written& written : kWritten) {
            // Reports and frames have separate explainers. The value tables are empty, so the
            // explanations rest on the report alone.
            const ReportExplanation explanation = written.direction == Direction::Received
                                                      ? explainReport(written.raw, ValueTables{})
                                                      : explainFrame(written.raw);
            BusEvent event;
            event.arrival.wall =
                std::chrono::system_clock::time_point(std::chrono::milliseconds(written.msecs));
            event.port = written.port;
            event.direction = written.direction;
            event.bytes = written.raw;
            // The message only decides whether the row is looked up; its text is not handed to the
            // file. When a test finds that text in a packet comment, it came from findCodeRow.
            if (!written.message.empty())
                event.fixedRow = findCodeRow(written.raw);
            event.explanation = explanation;
            file.write(event);
        }
    }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(PcapFileTest, CapinfosCountsOnePacketPerReportAndFrameOfTheMdbLinkType) {
    const std::string info = run("capinfos -c -E -I " + path);
    EXPECT_NE(info.find("Number of packets:   4"), std::string::npos) << info;
    EXPECT_NE(info.find("pcapng"), std::string::npos) << info;
    // The output of two runs is joined, so it is enough that one of them names the application.
    const std::string section = run("capinfos -F " + path) + run("capinfos " + path);
    EXPECT_NE(section.find("Capture application: korvex"), std::string::npos) << section;
    const std::string interfaces = run("tshark -r " + path +
                                       " -T fields -e frame.interface_name "
                                       "-e frame.interface_description");
    // The fields are separated by tabs, so the tab after the name shows that the name ends there
    // and the description follows.
    EXPECT_NE(interfaces.find("/dev/ttyUSB0\t"), std::string::npos) << interfaces;
    EXPECT_NE(interfaces.find("rfc2217://[::1]:2217\t"), std::string::npos) << interfaces;
    EXPECT_NE(interfaces.find("computed by korvex"), std::string::npos) << interfaces;
}

TEST_F(PcapFileTest, TsharkShowsEachPacketsTimeAndItsExplanationAndMessageAsComments) {
    const std::vector<std::string> rows = lines(run(
        "tshark -r " + path + " -T fields -e frame.number -e frame.time_epoch -e frame.comment"));
    // An assertion that stops the test, because the code below indexes the rows.
    ASSERT_EQ(rows.size(), kWritten.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char time[32];
        // tshark prints nine decimals: 1798195505053 ms becomes 1798195505.053000000. The %03
        // keeps the leading zero of 053.
        std::snprintf(time, sizeof time, "%lld.%03lld000000",
                      static_cast<long long>(kWritten[i].msecs / 1000),
                      static_cast<long long>(kWritten[i].msecs % 1000));
        // Takes the row up to and including its second tab. The first tab is at index 1 after a
        // one-digit frame number, so the search starts at 2; this holds for up to nine packets.
        EXPECT_EQ(rows[i].substr(0, rows[i].find('\t', 2) + 1),
                  std::to_string(i + 1) + "\t" + std::string(time) + "\t")
            << rows[i];
    }
    EXPECT_NE(rows[0].find("coin changer: coin type 0"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("Received a Nickel, Warning Nickel Tube Low"), std::string::npos);
    EXPECT_NE(rows[1].find("bill validator: bill type 0"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(std::string(kNotBoardTextComment)), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find(std::string(kSentFrameComment)), std::string::npos) << rows[3];
    EXPECT_NE(rows[3].find("cashless device #1: "), std::string::npos) << rows[3];
}

TEST_F(PcapFileTest, DpktReadsThePseudoHeaderTheBytesAndTheComputedCheckByte) {
    // The script is passed inside double quotes on the shell's command line, so it may use only
    // single quotes itself.
    const std::string script = "import dpkt, sys\n"
                               "r = dpkt.pcapng.Reader(open(sys.argv[1], 'rb'))\n"
                               "print(r.datalink())\n"
                               "for ts, buf in r: print(buf.hex())\n";
    const std::vector<std::string> rows =
        lines(run("/usr/bin/python3 -c \"" + script + "\" " + path));
    // When the import fails, Python's error goes to the dropped stderr and nothing is printed,
    // which shows up here as no rows.
    if (rows.empty())
        GTEST_SKIP() << "/usr/bin/python3 has no dpkt (Debian package python3-dpkt)";
    // One row for the link type comes first, so packet i is in row i + 1.
    ASSERT_EQ(rows.size(), kPacketHex.size() + 1);
    EXPECT_EQ(rows[0], "300");
    for (std::size_t i = 0; i < kPacketHex.size(); ++i)
        EXPECT_EQ(rows[i + 1], kPacketHex[i]) << "packet " << i + 1;
}

TEST_F(PcapFileTest, WiresharkOfTheMdbDissectorTakesTheCashlessFrame) {
    // An unreadable version counts as 0 and skips as well.
    if (tsharkVersion() < 402)
        GTEST_SKIP() << "tshark " << tsharkVersion() / 100 << "." << tsharkVersion() % 100
                     << " has no MDB dissector (4.2 and later)";
    // The display filter leaves only the packets that Wireshark dissects as MDB; one is enough to
    // pass.
    const std::vector<std::string> rows =
        lines(run("tshark -r " + path + " -Y mdb -T fields -e frame.number"));
    EXPECT_FALSE(rows.empty()) << "no packet dissected as MDB";
}

// A plain TEST without the fixture, so it runs even where tshark is not installed.
TEST(PcapFileOpenTest, AFileThatCannotBeCreatedFailsWithItsErrno) {
    try {
        PcapFile file("/nonexistent-korvex-folder/traffic.pcapng", {"sim"});
        FAIL() << "opened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ENOENT);
    }
}

} // namespace
} // namespace korvex
