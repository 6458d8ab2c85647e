/*
 * Tests LineFile on real files in a temporary folder, with a clock the tests set by hand. The base
 * fixture builds a setup that keeps entries after a failed write and collects complaints in a
 * list; a test changes its copy of the setup before it builds the file. The tests go from
 * appending and creation through rotation by period and size to reopening, removal and a full
 * disk, which a link to /dev/full plays. Results are read back from the disk while the LineFile is
 * still open.
 */
#include "traffic/line_file.h"

#include "bus/failure.h"
#include "tests/record/test_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using record::test::utc;

// Binary mode keeps sizes exact. A file that is missing reads as an empty string, so a check
// against text fails instead of throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The names of the files in `dir`, sorted.
std::vector<std::string> fileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The newline counts towards the size: entryOf('a', 300) is 299 letters and a newline. `size` must
// be at least 1, or the subtraction wraps around.
std::string entryOf(char fill, std::size_t size) {
    std::string entry(size - 1, fill);
    return entry + '\n';
}

// Gives each test a folder, a clock and a complaint list of its own. The setup's complaint handler
// refers back to the fixture, so a LineFile made from it must end before the fixture does, as a
// local in the test body does.
class LineFileTest : public testing::Test {
protected:
    LineFileSetup setup(Rotation rotation = {}) {
        LineFileSetup setup;
        setup.path = (dir / "capture.log").string();
        setup.rotation = rotation;
        // The tests of kept entries rely on this; the one test of throwing replaces it in its own
        // copy.
        setup.onFailure = WriteFailure::KeepAndRetry;
        setup.clock = clock.clock();
        // A count of 15 for port 1 gives "dropped 15 of port 1" and a newline. The time is left
        // out, so tests can compare the text exactly.
        setup.droppedEntry = [](int port, std::uint64_t count, TimePoint) {
            return "dropped " + std::to_string(count) + " of port " + std::to_string(port) + "\n";
        };
        setup.complain = [this](const std::string& line) {
            complaints.push_back(line);
        };
        return setup;
    }

    // Must be declared before `dir`, whose initializer reads its path.
    QTemporaryDir temporary;
    fs::path dir = temporary.path().toStdString();
    record::test::ManualClock clock;
    std::vector<std::string> complaints;
};

// The first content is written and closed before LineFile opens the path. Reading back while the
// LineFile lives also shows that a write reaches the file without waiting for the destructor.
TEST_F(LineFileTest, AppendsToWhatIsThereAndNeverTruncates) {
    { std::ofstream(dir / "capture.log") << "earlier\n"; }
    LineFile file(setup());
    file.write(1, clock.now, "a\n");
    file.write(1, clock.now, "b\nb2\n");
    EXPECT_EQ(readFile(dir / "capture.log"), "earlier\na\nb\nb2\n");
    EXPECT_TRUE(complaints.empty());
}

// The constructor throws even though the setup says KeepAndRetry: a path that is wrong from the
// start is an error for the caller, while a folder lost later leads to kept entries, as
// RemovedFolderThenBackAgain shows.
TEST_F(LineFileTest, FileThatCannotBeCreatedFailsAtOnceWithItsReason) {
    LineFileSetup missingFolder = setup();
    missingFolder.path = (dir / "no-such-folder" / "capture.log").string();
    try {
        LineFile file(std::move(missingFolder));
        // Reached when nothing was thrown; without it a constructor that succeeds would pass the
        // test.
        FAIL() << "opened a file in a missing folder";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ENOENT);
        EXPECT_EQ(failure.description(), std::strerror(ENOENT));
    }
}

// One change of period: an arrival before it, an arrival after it, and the file name expected for
// each. `name` becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct PeriodRow {
    const char* name;
    Rotation::Kind kind;
    TimePoint before;
    TimePoint after;
    const char* firstName;
    const char* secondName;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in its messages
// instead of raw bytes.
void PrintTo(const PeriodRow& row, std::ostream* out) {
    *out << row.name;
}

class PeriodRotationTest : public LineFileTest, public testing::WithParamInterface<PeriodRow> {};

// Two ports write in the first period and share one file, so it is the time and not the port that
// starts the next. The last entry has two lines and must stay whole in the new file.
TEST_P(PeriodRotationTest, NewFileWhenTheReportsPeriodChanges) {
    const PeriodRow& row = GetParam();
    // Set before the LineFile is built, so a file named at construction already belongs to the
    // first period.
    clock.now = row.before;
    LineFile file(setup({row.kind, 0}));
    file.write(1, row.before, "first\n");
    file.write(2, row.before, "second\n");
    clock.now = row.after;
    file.write(1, row.after, "third\nthird, explained\n");
    // Compares the whole folder, so a leftover plain capture.log would fail here too.
    EXPECT_EQ(fileNames(dir), (std::vector<std::string>{row.firstName, row.secondName}));
    EXPECT_EQ(readFile(dir / row.firstName), "first\nsecond\n");
    EXPECT_EQ(readFile(dir / row.secondName), "third\nthird, explained\n");
    EXPECT_EQ(file.currentPath(), (dir / row.secondName).string());
}

// The first pair is 1 ms apart, yet falls in hours 13 and 14. The second changes hour, day, month
// and year together, so a name that takes just its hour from the new time would be caught.
const PeriodRow kPeriodRows[] = {
    {"HourlyAtTheHour", Rotation::Kind::Hourly, utc(2026, 12, 22, 13, 59, 59, 999),
     utc(2026, 12, 22, 14, 0, 0, 0), "capture-2026-12-22T13.log", "capture-2026-12-22T14.log"},
    {"HourlyAcrossMidnight", Rotation::Kind::Hourly, utc(2026, 12, 31, 23, 30, 0),
     utc(2027, 1, 1, 0, 0, 1), "capture-2026-12-31T23.log", "capture-2027-01-01T00.log"},
    {"DailyAtMidnight", Rotation::Kind::Daily, utc(2026, 12, 22, 23, 59, 59, 500),
     utc(2026, 12, 23, 0, 0, 0, 200), "capture-2026-12-22.log", "capture-2026-12-23.log"},
};

INSTANTIATE_TEST_SUITE_P(Periods, PeriodRotationTest, testing::ValuesIn(kPeriodRows),
                         [](const testing::TestParamInfo<PeriodRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LineFileTest, DailyKeepsOneFileThroughTheDay) {
    clock.now = utc(2026, 12, 22, 0, 0, 0);
    LineFile file(setup({Rotation::Kind::Daily, 0}));
    // Writes at 00:59, 05:59, 10:59, 15:59 and 20:59: five arrivals on one date, so one file. The
    // clock stays at midnight while the arrival times move on.
    for (int hour = 0; hour < 24; hour += 5)
        file.write(1, utc(2026, 12, 22, hour, 59, 0), "x\n");
    EXPECT_EQ(fileNames(dir), std::vector<std::string>{"capture-2026-12-22.log"});
}

// Three entries make 900 bytes and a fourth would make 1200, past 1024, so twelve entries fill
// four files.
TEST_F(LineFileTest, SizeRotationNeverPassesTheSizeNorSplitsAnEntry) {
    LineFile file(setup({Rotation::Kind::Size, 1024}));
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        const std::string entry = entryOf(static_cast<char>('a' + i), 300);
        expected += entry;
        // A second per entry gives the rotated files different times in their names, so name order
        // is also write order. The joined comparison below depends on that.
        clock.now += std::chrono::seconds(1);
        file.write(1, clock.now, entry);
    }
    std::string joined;
    const std::vector<std::string> names = fileNames(dir);
    EXPECT_EQ(names.size(), 4u) << "three 300-byte entries a file";
    for (const std::string& name : names) {
        const std::string text = readFile(dir / name);
        EXPECT_LE(text.size(), 1024u) << name;
        // A file cut at 1024 bytes would leave a remainder of 124.
        EXPECT_EQ(text.size() % 300, 0u) << name << ": an entry was split";
        joined += text;
    }
    EXPECT_EQ(joined, expected) << "files in name order hold every entry in order";
    // The first entry arrives at 14:00:01, but the file takes its name from the clock at
    // construction, before the loop moves it.
    EXPECT_EQ(names.front(), "capture-2026-12-22T14-00-00.log");
}

// A file of blocks (pcapng): every file rotated to, and every reopening, starts with the
// header, and the header counts towards the size.
TEST_F(LineFileTest, EveryFileOpenedStartsWithTheHeader) {
    LineFileSetup withHeader = setup({Rotation::Kind::Size, 1024});
    const std::string header = entryOf('H', 100);
    withHeader.fileHeader = header;
    LineFile file(std::move(withHeader));
    std::string joined;
    for (int i = 0; i < 9; ++i) {
        clock.now += std::chrono::seconds(1);
        file.write(1, clock.now, entryOf(static_cast<char>('a' + i), 300));
    }
    const std::vector<std::string> names = fileNames(dir);
    // The header and three entries make 100 + 900 = 1000 bytes; a fourth entry would make 1300.
    // Nine entries therefore fill three files.
    ASSERT_EQ(names.size(), 3u) << "the header and three 300-byte entries a file";
    for (const std::string& name : names) {
        const std::string text = readFile(dir / name);
        EXPECT_EQ(text.substr(0, header.size()), header) << name;
        EXPECT_EQ(text.size(), header.size() + 900) << name;
    }
    file.reopen();
    clock.now += std::chrono::seconds(1);
    file.write(1, clock.now, "after the reopen\n");
    // currentPath() is read after the write, because that write may rotate: 1000 + 100 + 17 bytes
    // is past 1024. The path is absolute, so joining it to `dir` leaves it unchanged. The search
    // accepts the header at any position, as long as the new entry follows it directly.
    const std::string last = readFile(dir / file.currentPath());
    EXPECT_NE(last.find(header + "after the reopen\n"), std::string::npos)
        << "a reopening starts a section of its own";
}

// An entry of 3000 bytes fits in no file of 1024, so it is written whole and alone: the small
// entry before it and the one after it must not share its file.
TEST_F(LineFileTest, EntryLargerThanTheSizeGetsAFileOfItsOwn) {
    LineFile file(setup({Rotation::Kind::Size, 1024}));
    file.write(1, clock.now, "small\n");
    // Keeps the names in write order, so the files can be checked by index.
    clock.now += std::chrono::seconds(1);
    const std::string large = entryOf('L', 3000);
    file.write(1, clock.now, large);
    clock.now += std::chrono::seconds(1);
    file.write(1, clock.now, "after\n");
    const std::vector<std::string> names = fileNames(dir);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(readFile(dir / names[0]), "small\n");
    EXPECT_EQ(readFile(dir / names[1]), large);
    EXPECT_EQ(readFile(dir / names[2]), "after\n");
}

TEST_F(LineFileTest, SizeRotationWithinOneSecondNumbersTheFiles) {
    // Two entries of 700 bytes make 1400, so each write after the first needs a new file while the
    // clock stands still. The second and third files are told apart by the serials 2 and 3.
    LineFile file(setup({Rotation::Kind::Size, 1024}));
    for (int i = 0; i < 3; ++i)
        file.write(1, clock.now, entryOf('s', 700));
    // The first file has no serial and comes last in the list, because '-' sorts before '.'.
    EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"capture-2026-12-22T14-00-00-2.log",
                                                        "capture-2026-12-22T14-00-00-3.log",
                                                        "capture-2026-12-22T14-00-00.log"}));
}

TEST_F(LineFileTest, SizeRotationGoesOnWhenArrivalsOfTwoPortsCrossASecond) {
    LineFile file(setup({Rotation::Kind::Size, 1024}));
    const TimePoint earlier = clock.now + std::chrono::milliseconds(999);
    const TimePoint later = clock.now + std::chrono::seconds(1);
    // Entry a (14:00:00.999) goes into the 14-00-00 file and b (14:00:01) starts 14-00-01. Entry c
    // is older than that newest file, but does not go back: it takes 14-00-01-2, and d takes
    // 14-00-01-3.
    file.write(1, earlier, entryOf('a', 700));
    file.write(2, later, entryOf('b', 700));
    file.write(1, earlier, entryOf('c', 700));
    file.write(2, later, entryOf('d', 700));
    EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"capture-2026-12-22T14-00-00.log",
                                                        "capture-2026-12-22T14-00-01-2.log",
                                                        "capture-2026-12-22T14-00-01-3.log",
                                                        "capture-2026-12-22T14-00-01.log"}))
        << "a late entry goes on with the newest name's serials";
    EXPECT_EQ(readFile(dir / "capture-2026-12-22T14-00-01-2.log"), entryOf('c', 700));
}

TEST_F(LineFileTest, ReopenAfterTheFileWasMovedAwayStartsItAgain) {
    LineFile file(setup());
    file.write(1, clock.now, "before the move\n");
    // A rename does not disturb an open file, so writes follow it to its new name until reopen()
    // opens the path again. The clock stands still, so the timed look for a removed file plays no
    // part.
    fs::rename(dir / "capture.log", dir / "capture.log.1");
    file.write(1, clock.now, "still into the moved file\n");
    file.reopen();
    file.write(1, clock.now, "after the reopen\n");
    EXPECT_EQ(readFile(dir / "capture.log.1"), "before the move\nstill into the moved file\n");
    EXPECT_EQ(readFile(dir / "capture.log"), "after the reopen\n");
    EXPECT_TRUE(complaints.empty());
}

TEST_F(LineFileTest, FileRemovedWhileOpenIsMadeAgain) {
    LineFile file(setup());
    file.write(1, clock.now, "lost with the file\n");
    fs::remove(dir / "capture.log");
    // A full interval makes the next write look for the file; without this step the entry would go
    // into the removed one.
    clock.now += kRemovedLookInterval;
    file.write(1, clock.now, "kept\n");
    EXPECT_EQ(readFile(dir / "capture.log"), "kept\n");
}

// Looking for a removal costs a system call: the file is looked at once a second of the
// clock, not at each write.
TEST_F(LineFileTest, RemovalIsFoundOnceASecondHasPassed) {
    LineFile file(setup());
    file.write(1, clock.now, "first\n");
    fs::remove(dir / "capture.log");
    // One millisecond short of the interval, so this entry goes to the removed file and is lost.
    // The last check therefore expects the third entry alone.
    clock.now += kRemovedLookInterval - std::chrono::milliseconds(1);
    file.write(1, clock.now, "within the second\n");
    EXPECT_FALSE(fs::exists(dir / "capture.log")) << "looked again within the second";
    // Completes the interval counted from before the removal; the write in between does not start
    // it anew.
    clock.now += std::chrono::milliseconds(1);
    file.write(1, clock.now, "a second on\n");
    EXPECT_EQ(readFile(dir / "capture.log"), "a second on\n");
}

// The file is a link to /dev/full until the test makes room by removing the link.
class FullDiskTest : public LineFileTest {
protected:
    void SetUp() override {
        // /dev/full can be opened but refuses writes with ENOSPC, so construction succeeds and the
        // failure comes at the first write.
        if (!fs::exists("/dev/full"))
            GTEST_SKIP() << "no /dev/full here";
        fs::create_symlink("/dev/full", dir / "capture.log");
    }
    // Removes the link and not the device. The path is then free, and the next open makes an
    // ordinary empty file there.
    void makeRoom() { fs::remove(dir / "capture.log"); }
};

TEST_F(FullDiskTest, KeepsEntriesInMemoryAndWritesThemInOrderWhenThereIsRoom) {
    LineFile file(setup());
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string entry = "report " + std::to_string(i) + "\n";
        expected += entry;
        // Ports 1 and 2 take turns, so the comparison at the end checks the order across ports and
        // not just within one.
        file.write(1 + i % 2, clock.now, entry);
    }
    EXPECT_TRUE(file.failing());
    ASSERT_EQ(complaints.size(), 1u) << "one line for the failure, not one per entry";
    EXPECT_NE(complaints[0].find("No space left on device (28)"), std::string::npos)
        << complaints[0];
    EXPECT_GT(file.keptBytes(1), 0u);

    // A retry that fails again adds no complaint, so the count stays at 1.
    file.retry();
    EXPECT_TRUE(file.failing()) << "still full";
    EXPECT_EQ(complaints.size(), 1u);

    makeRoom();
    file.retry();
    EXPECT_FALSE(file.failing());
    EXPECT_EQ(readFile(dir / "capture.log"), expected);
    EXPECT_EQ(file.keptBytes(1), 0u);
    ASSERT_EQ(complaints.size(), 2u);
    EXPECT_NE(complaints[1].find("again"), std::string::npos) << complaints[1];
    // Checks that after the recovery an entry goes straight to the file, behind the kept ones.
    file.write(1, clock.now, "afterwards\n");
    EXPECT_EQ(readFile(dir / "capture.log"), expected + "afterwards\n");
}

TEST_F(FullDiskTest, WhatPassesTheBoundOfAPortIsCountedAndTheCountWritten) {
    LineFileSetup bounded = setup();
    bounded.portMemoryLimit = 100;
    LineFile file(std::move(bounded));
    std::string expected;
    // Ten entries of 10 bytes fill the 100 bytes of port 1, and the other 15 are dropped and
    // counted. The newest entries are the ones lost, so `expected` takes the first ten.
    for (int i = 0; i < 25; ++i) {
        const std::string entry = entryOf('1', 10);
        if (i < 10)
            expected += entry;
        file.write(1, clock.now, entry);
    }
    file.write(2, clock.now, "port 2 has its own room\n");
    expected += "port 2 has its own room\n";
    EXPECT_EQ(file.keptBytes(1), 100u);

    makeRoom();
    file.retry();
    // The line for the dropped entries comes after what was kept for both ports.
    EXPECT_EQ(readFile(dir / "capture.log"), expected + "dropped 15 of port 1\n");
    EXPECT_NE(complaints.back().find("15 reports of port 1 were dropped"), std::string::npos)
        << complaints.back();
}

TEST_F(FullDiskTest, TheRetryTimerWritesWithoutBeingAsked) {
    LineFileSetup quick = setup();
    quick.retryInterval = std::chrono::milliseconds(20);
    LineFile file(std::move(quick));
    file.write(1, clock.now, "waits\n");
    ASSERT_TRUE(file.failing());
    makeRoom();
    QDeadlineTimer deadline(10000);
    // The timer runs from the event loop, so the loop has to be turned here. No write(), retry()
    // or reopen() follows makeRoom(), which leaves the timer as the one way to recover. The
    // deadline of 10 s ends the wait if it does not come, and the check below then fails.
    while (file.failing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(file.failing());
    EXPECT_EQ(readFile(dir / "capture.log"), "waits\n");
}

TEST_F(LineFileTest, RemovedFolderThenBackAgain) {
    const fs::path folder = dir / "logs";
    fs::create_directory(folder);
    LineFileSetup inFolder = setup();
    inFolder.path = (folder / "capture.log").string();
    LineFile file(std::move(inFolder));
    file.write(1, clock.now, "one\n");
    // Takes the file along with its folder, so "one" is lost. The next look finds the file gone
    // and cannot create it again, which is why "two" is kept and the complaint gives error 2.
    fs::remove_all(folder);
    clock.now += kRemovedLookInterval;
    file.write(1, clock.now, "two\n");
    EXPECT_TRUE(file.failing());
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_NE(complaints[0].find("No such file or directory (2)"), std::string::npos)
        << complaints[0];
    // Just the folder comes back; retry() has to create the file, which then holds "two" alone.
    fs::create_directory(folder);
    file.retry();
    EXPECT_FALSE(file.failing());
    EXPECT_EQ(readFile(folder / "capture.log"), "two\n");
}

// The window's files: the failure goes to the caller, which stops using the file.
TEST_F(FullDiskTest, ThrowGivesTheFailureAndKeepsNothing) {
    LineFileSetup throwing = setup();
    throwing.onFailure = WriteFailure::Throw;
    LineFile file(std::move(throwing));
    try {
        file.write(1, clock.now, "lost\n");
        // Without this a write that went through would skip the handler and its checks.
        FAIL() << "a write to a full disk did not fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ENOSPC);
        EXPECT_EQ(failure.description(), std::strerror(ENOSPC));
    }
    // The caller has been told by the exception, so no entry waits for a retry and no complaint is
    // made.
    EXPECT_FALSE(file.failing());
    EXPECT_EQ(file.keptBytes(1), 0u);
    EXPECT_TRUE(complaints.empty());
}

TEST_F(FullDiskTest, ReopenWhileFailingWritesWhatIsKept) {
    LineFile file(setup());
    file.write(1, clock.now, "kept\n");
    makeRoom();
    // Opening the path again also writes the waiting entries, so no retry() is needed after it.
    file.reopen();
    EXPECT_FALSE(file.failing());
    EXPECT_EQ(readFile(dir / "capture.log"), "kept\n");
}

} // namespace
} // namespace korvex
