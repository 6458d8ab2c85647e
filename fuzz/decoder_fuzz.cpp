// Drives the received-traffic decoder with characters arriving in random chunks, at random
// points of a receive pass, with random port and list failures, and checks that every
// character read shows up exactly once, in order, in a raw line (or in a refused write, which
// must be followed by its error line), and that debugging row 2 shows what waited, as the look
// at it returned, without taking it.

#include "fuzz/journal_port.h"
#include "fuzz/journal_sinks.h"

#include "bus/code_tables.h"
#include "bus/decoder.h"
#include "bus/error_line.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace korvex::fuzz {
namespace {

// Upper limit for one arrival; the fuzzer may pick a shorter chunk, even an empty one.
constexpr std::size_t kMaxChunk = 80;
// Bounds the final drain, so a decoder that leaves characters waiting ends in a reported failure
// and not in an endless loop.
constexpr int kMaxDrainNotifications = 8;

// Aborting makes libFuzzer keep the input that led here. Checks on the journal as a whole pass its
// size as the entry.
[[noreturn]] void fail(const char* what, std::size_t entry) {
    std::fprintf(stderr, "decoder fuzz: %s (journal entry %zu)\n", what, entry);
    std::abort();
}

// Built once, on the first call. The set holds views and not copies, so the tables' text must stay
// in place for the whole run.
const std::set<std::string_view>& messages() {
    static const std::set<std::string_view> all = [] {
        std::set<std::string_view> m;
        for (const auto& row : kCreditTable)
            m.insert(row.message);
        for (const auto& row : kDispenseTable)
            m.insert(row.message);
        for (const auto& row : kStatusTable)
            m.insert(row.message);
        return m;
    }();
    return all;
}

bool isLog(const JournalEntry& e) {
    return e.kind == JournalEntry::Kind::LogLine || e.kind == JournalEntry::Kind::LogRefused;
}

bool isRow2(const JournalEntry& e) {
    return (e.kind == JournalEntry::Kind::Row || e.kind == JournalEntry::Kind::RowRefused) &&
           e.row == 2;
}

// True for a refused error line as well as a written one, so check() accepts an error line that
// was itself refused.
bool isErrorLine(const JournalEntry& e) {
    return isLog(e) && std::string_view(e.text).starts_with(kCommunicationsErrorPrefix);
}

// Walks the journal once, looking one entry ahead. A read or look marks the entry after it as
// accounted for, so that entry's origin is settled by the time the loop reaches it. For example, a
// Read of "AB" at entry 4 needs a log entry "AB" at 5; a second "AB" at 6 is unaccounted for and
// fails, as it is neither a message nor an error line.
void check(const Journal& journal, const JournalPort& port) {
    std::string read;
    std::vector<bool> accounted(journal.size(), false);
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const JournalEntry& e = journal[i];
        switch (e.kind) {
        case JournalEntry::Kind::Read: {
            read += e.text;
            // An empty read is held to the same rule: it too needs a raw line right after it.
            if (i + 1 == journal.size())
                fail("characters read were never written", i);
            const JournalEntry& next = journal[i + 1];
            if (!isLog(next) || next.text != e.text)
                fail("characters read are not the next raw line", i);
            accounted[i + 1] = true;
            break;
        }
        case JournalEntry::Kind::Look:
            // The look is published as row 2 at once; the characters stay for the next read.
            if (i + 1 == journal.size() || !isRow2(journal[i + 1]) || journal[i + 1].text != e.text)
                fail("what waited is not the next row 2 text", i);
            accounted[i + 1] = true;
            break;
        // Received characters can themselves begin with the error prefix, so an accounted raw line
        // needs an error line after it even when it looks like one. Without the accounted test it
        // would pass as a dropped error line.
        case JournalEntry::Kind::LogRefused:
        case JournalEntry::Kind::RowRefused:
            // A refused error line is dropped; any other refused write is reported.
            if ((accounted[i] || !isErrorLine(e)) &&
                (i + 1 == journal.size() || !isErrorLine(journal[i + 1])))
                fail("a refused write has no error line after it", i);
            if (e.kind == JournalEntry::Kind::LogRefused && !accounted[i] && !isErrorLine(e) &&
                !messages().count(e.text))
                fail("refused log line that no read produced", i);
            if (e.kind == JournalEntry::Kind::RowRefused && e.row == 2 && !accounted[i])
                fail("refused row 2 text that no look produced", i);
            break;
        case JournalEntry::Kind::LogLine:
            if (!accounted[i] && !isErrorLine(e) && !messages().count(e.text))
                fail("log line that is neither a read, a message nor an error line", i);
            break;
        case JournalEntry::Kind::Row:
            if (e.row == 2 && !accounted[i])
                fail("row 2 text that no look produced", i);
            if (e.row < 0 || e.row > 2)
                fail("row outside 0..2", i);
            break;
        }
    }
    if (!port.waiting().empty())
        fail("characters left waiting after the drain", journal.size());
    // The loop ties each read to its line; this ties the reads to what arrived, so a lost,
    // repeated or reordered character shows up here.
    if (read != port.delivered())
        fail("characters read differ from those delivered", journal.size());
}

} // namespace
} // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;

    FuzzedDataProvider input(data, size);
    Journal journal;
    // Port and sinks write to the same journal, which gives check() the true order of reads and
    // writes. The journal is declared first so that it outlives both.
    JournalPort port(journal);
    JournalSinks sinks(journal);
    Decoder decoder(port, sinks, sinks);

    // Each round uses up at least one byte for its choice, so the loop ends.
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            port.receive(input.ConsumeRandomLengthString(kMaxChunk));
            break;
        case 1: {
            const int ahead = input.ConsumeIntegralInRange<int>(1, 16);
            port.receiveAt(ahead, input.ConsumeRandomLengthString(kMaxChunk));
            break;
        }
        case 2:
            // Nothing here catches, so a planned Failure that escapes the decoder ends the run as
            // a crash.
            decoder.ProcessReceived();
            break;
        case 3: {
            // The range must match the four Access enumerators, whose values also index the port's
            // occurrence counts.
            const auto access =
                static_cast<JournalPort::Access>(input.ConsumeIntegralInRange<int>(0, 3));
            port.failAt(access, input.ConsumeIntegralInRange<int>(1, 8));
            break;
        }
        case 4:
            sinks.refuseAppendAt(input.ConsumeIntegralInRange<int>(1, 8));
            break;
        case 5:
            sinks.refuseRowAt(input.ConsumeIntegralInRange<int>(1, 8));
            break;
        }
    }

    port.clearFailures();
    // Must come before the drain: the loop stops once nothing waits, and arrivals still scheduled
    // would otherwise be left out of what is delivered. Port failures are cleared first so they
    // cannot stop the drain, while planned refusals of writes stay in force.
    port.receiveScheduled();
    for (int n = 0; n < kMaxDrainNotifications && !port.waiting().empty(); ++n)
        decoder.ProcessReceived();
    check(journal, port);
    return 0;
}
