#include "tools/korvex-record/output_stream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace korvex::record {
namespace {

/// A numbered line of about 100 bytes.
std::string numberedLine(int number) {
    std::string line = std::to_string(number) + ' ';
    line.resize(99, 'x');
    return line + '\n';
}

class OutputStreamTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(m_pipe, O_CLOEXEC), 0);
        ::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        ::close(m_pipe[0]);
        if (m_pipe[1] >= 0)
            ::close(m_pipe[1]);
    }
    /// Reads what the pipe holds now.
    std::string drain() {
        std::string text;
        char piece[65536];
        for (ssize_t n; (n = ::read(m_pipe[0], piece, sizeof piece)) > 0;)
            text.append(piece, static_cast<std::size_t>(n));
        return text;
    }

    int m_pipe[2] = {-1, -1};
};

// 3 MiB of lines into a pipe nobody reads: every write returns at once, at most the backlog's
// limit is kept, and once the reader takes it all the lines that went are whole and in order,
// and the count of the others is told once.
TEST_F(OutputStreamTest, AReaderThatStopsHoldsUpNoWriteAndTheRestIsCounted) {
    std::optional<std::uint64_t> told;
    int tellings = 0;
    OutputStream stream(m_pipe[1], [&](std::uint64_t pieces) {
        told = pieces;
        ++tellings;
    });
    constexpr int kLines = 30000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(stream.write(numberedLine(i)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LE(stream.backlog(), kStreamBacklogLimit);

    std::string received;
    const QDeadlineTimer deadline(20000);
    while (!told && !deadline.hasExpired()) {
        received += drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    received += drain();
    ASSERT_TRUE(told);
    EXPECT_EQ(tellings, 1);
    int number = 0;
    std::size_t at = 0;
    while (at < received.size()) {
        ASSERT_EQ(received.compare(at, 100, numberedLine(number)), 0) << "line " << number;
        at += 100;
        ++number;
    }
    EXPECT_EQ(static_cast<std::uint64_t>(number) + *told, static_cast<std::uint64_t>(kLines));
    EXPECT_GT(*told, 0u);

    // Written as it comes again once the reader keeps up.
    ASSERT_EQ(stream.write("again\n"), 0);
    EXPECT_EQ(drain(), "again\n");
}

TEST_F(OutputStreamTest, AReaderThatWentFailsWithEpipe) {
    // As the program does: a reader that goes must not end it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    OutputStream stream(m_pipe[1], {});
    ::close(m_pipe[0]);
    m_pipe[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(stream.write("line\n"), EPIPE);
    EXPECT_EQ(stream.write("more\n"), EPIPE);
    std::signal(SIGPIPE, previous);
}

} // namespace
} // namespace korvex::record
