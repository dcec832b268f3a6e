// The level history of a user whose checksum fills a huge index: 4 million
// index records lead to a notice for "TOM", whose checksum is Tom's, so
// each one costs a look at a header and the scan takes seconds.  The kit's
// watch runs between the index's chunks meanwhile: after half a second the
// window's last row shows the scan's progress, a hang-up signal ends the
// call at once (errorlevel 1, the log's carrier line), and ESC stops the
// scan and shows what was found so far (Tom's two newest notices).
#include "tests/notice/jam_base_builder.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string TITLE = "级别记录: Tom";
const std::string PROGRESS = "正在读取信区索引 ... ";
const std::string STOPPED = "(已中止)";
constexpr int HISTORY_LAST_ROW = 20;
constexpr uint32_t INDEX_RECORDS = 4000000;
// The door ends this soon after the signal, where finishing the scan would
// take seconds: the watch runs at the next chunk, every few milliseconds.
constexpr long long ENDS_WITHIN_MS = 500;

class HistoryScan : public ::testing::Test {
protected:
    TempDir dir;
    DoorRun run;

    void SetUp() override
    {
        ASSERT_TRUE(write_board(dir.path(), three_user_board()));
        const std::string base = dir.file("NOTICES");
        RawMessage other;
        other.to = "TOM";   // Tom's checksum, another name
        other.from = "Sysop";
        other.text = door_notice_text("Sysop", "TOM", 10, 20, "x");
        const uint32_t header = append_raw_message(base, other);
        std::string index;
        index.reserve(size_t{INDEX_RECORDS} * 8);
        const uint32_t crc = Jam_Name_Crc("Tom", 3);
        for (uint32_t i = 0; i < INDEX_RECORDS; i++) {
            builder_put32(index, crc);
            builder_put32(index, header);
        }
        builder_append(base + ".jdx", index);
        for (const char *reason : {"older", "newest"}) {
            RawMessage m;
            m.to = "Tom";
            m.from = "Sysop";
            m.text = door_notice_text("Sysop", "Tom", 10, 20, reason);
            append_raw_message(base, m);
        }
    }
    // Opens Tom's history and waits until the scan shows its progress.
    void open_history_of_tom()
    {
        ASSERT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.send(DOWN + DOWN);
        run.settle(200);
        run.send("H");
        ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(HISTORY_LAST_ROW, PROGRESS); }, 5000))
            << "no progress shown; the scan may be too fast to test here\n"
            << run.screen().dump();
    }
};

TEST_F(HistoryScan, HangUpSignalDuringTheScanEndsTheCallAtOnce)
{
    open_history_of_tom();
    if (HasFatalFailure()) return;
    const long long sent = monotonic_ms();
    ASSERT_EQ(kill(run.pid(), SIGHUP), 0);
    EXPECT_EQ(run.wait_exit(5000), 1) << run.errors();
    EXPECT_LT(monotonic_ms() - sent, ENDS_WITHIN_MS);
    const std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Carrier lost, exiting door");
}

TEST_F(HistoryScan, EscStopsTheScanAndShowsWhatWasFound)
{
    open_history_of_tom();
    if (HasFatalFailure()) return;
    run.send("\x1b");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(3, STOPPED); }, 2000)) << run.screen().dump();
    EXPECT_TRUE(run.screen().row_contains(3, TITLE)) << run.screen().dump();
    EXPECT_TRUE(run.screen().row_contains(4, "newest")) << run.screen().dump();
    EXPECT_TRUE(run.screen().row_contains(5, "older")) << run.screen().dump();
    EXPECT_FALSE(run.screen().contains(PROGRESS)) << run.screen().dump();
    EXPECT_EQ(run.wait_exit(0), -1) << "the ESC that stopped the scan also closed the window or the door";
    run.send("H");   // closes the window
    EXPECT_TRUE(run.wait_until([&] { return !run.screen().contains(TITLE); })) << run.screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
}

}  // namespace
