#include "bus/code_tables.h"
#include "bus/debugging_values.h"
#include "bus/decoder.h"
#include "bus/event_log.h"

#include "tests/support/scripted_port.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace korvex {
namespace {

/// Records event-log lines and debugging writes in one sequence, so their order is kept.
class Sequence : public EventLog, public DebuggingValues {
public:
    struct Entry {
        bool logLine;
        int row;
        std::string text;
    };

    void append(std::string_view line) override {
        entries.push_back({true, -1, std::string(line)});
    }
    void setRow(int row, std::string_view text) override {
        entries.push_back({false, row, std::string(text)});
    }

    std::vector<Entry> entries;
};

std::set<std::string> allMessages() {
    std::set<std::string> messages;
    for (const auto& row : kCreditTable)
        messages.emplace(row.message);
    for (const auto& row : kDispenseTable)
        messages.emplace(row.message);
    for (const auto& row : kStatusTable)
        messages.emplace(row.message);
    return messages;
}

/// A random chunk: arbitrary bytes (zero, CR, LF and 0x80-0xFF included), or now and then a
/// report a table knows, so that messages are interleaved with the raw lines.
std::string randomChunk(std::mt19937& random) {
    static const char* const kReports[] = {"08 50 00", "08 03", "30 84 09", "   08 21", "08 90 00"};
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
        return kReports[std::uniform_int_distribution<int>(0, 4)(random)];
    std::string chunk(std::uniform_int_distribution<std::size_t>(1, 40)(random), '\0');
    for (char& c : chunk)
        c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    return chunk;
}

// Row 2 only shows what waits; every byte reaches the event log itself, once, in order.
TEST(DecoderPropertyTest, EveryDeliveredByteReachesTheEventLogOnceInOrder) {
    const std::set<std::string> messages = allMessages();

    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        test::ScriptedPort port;
        Sequence sequence;
        Decoder decoder(port, sequence, sequence);

        std::vector<std::string> pending;
        for (int i = 0; i < 200; ++i)
            pending.push_back(randomChunk(random));
        std::string delivered;
        std::size_t next = 0;
        const auto deliverNext = [&] {
            delivered += pending[next];
            port.receive(pending[next++]);
        };
        // Characters also arrive in the middle of passes, at any access.
        port.onAccess([&](const std::string&) {
            if (next < pending.size() && std::uniform_int_distribution<int>(0, 4)(random) == 0)
                deliverNext();
        });

        for (int notification = 0; notification < 1000; ++notification) {
            if (port.waiting().empty()) {
                if (next == pending.size())
                    break;
                deliverNext();
            }
            decoder.ProcessReceived();
        }
        ASSERT_EQ(next, pending.size());
        ASSERT_TRUE(port.waiting().empty());

        // A message is the log line right after a raw line; every other log line is received
        // text. Row 2 shows, after each pass, a part of what the log holds next.
        std::string seen;
        bool previousWasRawLine = false;
        for (const auto& entry : sequence.entries) {
            if (entry.logLine && previousWasRawLine && messages.count(entry.text)) {
                previousWasRawLine = false;
                continue;
            }
            previousWasRawLine = entry.logLine;
            if (entry.logLine) {
                seen += entry.text;
            } else if (entry.row == 2) {
                EXPECT_EQ(delivered.compare(seen.size(), entry.text.size(), entry.text), 0)
                    << "row 2 shows " << test::hex(entry.text)
                    << " that the log does not hold next";
            }
        }
        EXPECT_EQ(test::hex(seen), test::hex(delivered));
    }
}

} // namespace
} // namespace korvex
