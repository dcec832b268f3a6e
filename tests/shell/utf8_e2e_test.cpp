// UTF-8 on both sides of the door: a UTF-8 caller searching for a Chinese
// name and typing a Chinese reason, with every row of his screen (read
// through pyte) in the columns a GB2312 caller sees; and the sysop's files
// written in UTF-8 (NOEDIT.TXT, door.cfg's Origin).
#include "kit/board/file_charset.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"
#include "tests/support/utf8_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string PROTECTED = "< 不 能 修 改 >";

std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

std::vector<BoardUser> board_users()
{
    std::vector<BoardUser> users(4);
    users[0].name = "Sysop";
    users[0].security = 255;
    users[1].name = "Tom";
    users[2].name = "张伟";
    users[2].security = 50;
    users[3].name = "王芳";
    return users;
}

uint16_t level_of(const TempDir &dir, size_t index)
{
    std::string r = read_user_record(dir.file("USERS.BBS"), index);
    return (uint16_t)((uint8_t)r.at(450) | (uint8_t)r.at(451) << 8);
}

const std::vector<std::string> CALLER_ARGS = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};

// The same keys go to a GB2312 caller and to a UTF-8 one (typed in its
// own charset); the UTF-8 screen must match the GB2312 one column for
// column on every row.
TEST(Utf8Caller, SearchAndReasonInChineseWithTheScreenInItsColumns)
{
    if (!utf8_terminal_available()) GTEST_SKIP() << "python3-pyte is not installed";
    TempDir gb_dir, utf_dir;
    ASSERT_TRUE(write_board(gb_dir.path(), board_users()));
    ASSERT_TRUE(write_board(utf_dir.path(), board_users()));

    DoorRun gb, utf;
    ASSERT_TRUE(gb.start(gb_dir.path(), CALLER_ARGS, DoorSide::Caller));
    std::vector<std::string> utf_args = CALLER_ARGS;
    utf_args.insert(utf_args.end(), {"-CHARSET", "UTF-8"});
    ASSERT_TRUE(utf.start(utf_dir.path(), utf_args, DoorSide::Caller));

    ASSERT_TRUE(gb.wait_for_text(MENU));
    ASSERT_TRUE(utf.wait_until([&] { return utf.output().find(u8(u8"[*]找改")) != std::string::npos; }))
        << utf.errors();
    for (DoorRun *run : {&gb, &utf}) {
        run->settle(200);
        run->send("*");
        run->settle(300);
    }
    gb.send("张\r");
    utf.send(u8(u8"张") + "\r");
    ASSERT_TRUE(gb.wait_until([&] { return gb.screen().text(10, 60, 70) == "用户名:张伟"; }))
        << gb.screen().dump();
    ASSERT_TRUE(utf.wait_until([&] { return utf.output().find(u8(u8"用户名:张伟")) != std::string::npos; }));
    gb.settle(300);
    utf.settle(300);

    const auto cells = utf8_terminal_cells(utf.output());
    ASSERT_EQ(cells.size(), 25u);
    for (int row = 1; row <= 25; row++)
        EXPECT_EQ(gb_view_of_row(cells[row - 1]), gb.screen().text(row, 1, 80)) << "row " << row;
    // Box drawing keeps its frame closed on the UTF-8 terminal.
    std::string frame;
    for (int col = 60; col <= 75; col++) frame += cells[6][col - 1];
    EXPECT_EQ(frame, u8(u8"┌─────────────┐ "));

    utf.send("30\r");
    utf.settle(300);
    utf.send(u8(u8"违反站规") + "\r");
    ASSERT_TRUE(utf.wait_until([&] { return utf.output().find("===> OK") != std::string::npos; }));
    utf.settle(300);
    utf.send("\x1b");
    EXPECT_EQ(utf.wait_exit(), 0);
    gb.send("\x1b");   // the level prompt, then the door
    gb.settle(500);
    gb.send("\x1b");
    EXPECT_EQ(gb.wait_exit(), 0);

    EXPECT_EQ(level_of(utf_dir, 2), 30);
    const std::string notice = read_file(utf_dir.file("TEMPMSG.TMP"));
    EXPECT_NE(notice.find("降级的理由:违反站规"), std::string::npos) << "the reason arrives in GB2312";
    EXPECT_NE(notice.find("用  户:张伟"), std::string::npos);
}

// NOEDIT.TXT and door.cfg written by a Linux sysop in UTF-8.
TEST(Utf8Files, ProtectedListAndOriginInUtf8)
{
    TempDir dir;
    const std::string origin = "天涯海角站";
    ASSERT_TRUE(write_board(dir.path(), board_users(), {}, origin));
    const std::string cfg = read_file(dir.file("door.cfg"));
    std::ofstream(dir.file("door.cfg"), std::ios::binary) << file_charset_gb_to_utf8(cfg.data(), cfg.size());
    std::ofstream(dir.file("NOEDIT.TXT"), std::ios::binary) << u8(u8"王芳\r\n");

    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);
    run.send(DOWN + DOWN + DOWN + "\r");   // 王芳
    ASSERT_TRUE(run.wait_for_text(PROTECTED)) << run.screen().dump();
    ASSERT_TRUE(run.wait_until([&] { return !run.screen().contains(PROTECTED); }, 4000));
    run.send("\x1b[A\r");                   // 张伟
    run.settle(300);
    run.send("30\r");
    run.settle(300);
    run.send("x\r");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK"); })) << run.screen().dump();
    run.settle(300);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(level_of(dir, 3), 10) << "王芳 kept her level";
    EXPECT_EQ(level_of(dir, 2), 30);
    EXPECT_NE(read_file(dir.file("TEMPMSG.TMP")).find(origin), std::string::npos);
}

// 赵波 in a NOEDIT.TXT saved in UTF-8 without a byte-order mark: its bytes
// (E8B5 B5E6 B3A2) pair into GB2312 as well, so the file reads both ways.
// The list fails closed: 赵波 is protected, and the log says once why the
// file should carry a mark or a FileCharset line.
TEST(Utf8Files, ListThatReadsBothWaysKeepsItsProtection)
{
    std::vector<BoardUser> users = board_users();
    users[2].name = "赵波";
    users[2].security = 100;
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));
    std::ofstream(dir.file("NOEDIT.TXT"), std::ios::binary) << "Guest\r\n" + u8(u8"赵波\r\n");

    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), CALLER_ARGS, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);
    run.send(DOWN + DOWN + "\r");   // 赵波
    ASSERT_TRUE(run.wait_for_text(PROTECTED)) << run.screen().dump();
    ASSERT_TRUE(run.wait_until([&] { return !run.screen().contains(PROTECTED); }, 4000));
    EXPECT_FALSE(run.screen().contains("新的级别数")) << "no level asked";
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);

    EXPECT_EQ(level_of(dir, 2), 100) << "赵波 kept his level";
    const std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
    const std::string note = "Protected list: " + dir.file("NOEDIT.TXT") +
                             " (the door's directory) reads both as GB2312 and as UTF-8, a name in "
                             "either reading protected (a byte-order mark, or FileCharset in door.cfg, "
                             "says which it is), 2 names";
    const size_t at = log.find(note);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(note, at + 1), std::string::npos) << "said once";
    EXPECT_NE(log.find("Level of 赵波 not changed: protected user"), std::string::npos) << log;
}

// Short GB2312 names whose bytes are also valid UTF-8 (鲁 C2B3, 路 C2B7,
// 卢 C2AC, 楼 C2A5) stay GB2312 under FileCharset auto, and the same files
// written in UTF-8 are converted: in door.cfg (the Origin), NOEDIT.TXT (a
// protected user) and DORINFO1.DEF (the operator, who must find his own
// record).  Only the UTF-8 files are named in the log as read in UTF-8; the
// GB2312 ones, which read both ways, are named as such.
TEST(Utf8Files, ShortGb2312TextsAreNotTakenForUtf8)
{
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "files in UTF-8" : "files in GB2312");
        auto in_charset = [&](const std::string &gb) {
            return utf8 ? file_charset_gb_to_utf8(gb.data(), gb.size()) : gb;
        };
        std::vector<BoardUser> users(3);
        users[0].name = "卢楼";
        users[0].security = 100;
        users[1].name = "鲁路";
        users[1].security = 20;
        users[2].name = "Tom";
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), users, {}, "鲁路 BBS"));
        const std::string cfg = read_file(dir.file("door.cfg"));
        std::ofstream(dir.file("door.cfg"), std::ios::binary) << in_charset(cfg);
        std::ofstream(dir.file("NOEDIT.TXT"), std::ios::binary) << in_charset("鲁路\r\n");
        std::ofstream(dir.file("DORINFO1.DEF"), std::ios::binary)
            << in_charset("Demo Board\r\nDICK\r\nDENNISON\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                          "卢楼\r\n\r\nHERE\r\n1\r\n100\r\n45\r\n");

        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Caller));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
        run.send("\r");                    // 卢楼: his own record
        run.settle(300);
        run.send("77\r");
        ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "-OK-"); }))
            << run.screen().dump();
        run.settle(300);
        run.send(DOWN + "\r");             // 鲁路: protected
        ASSERT_TRUE(run.wait_for_text(PROTECTED)) << run.screen().dump();
        ASSERT_TRUE(run.wait_until([&] { return !run.screen().contains(PROTECTED); }, 4000));
        run.send(DOWN + "\r");             // Tom
        run.settle(300);
        run.send("30\r");
        run.settle(300);
        run.send("x\r");
        ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK"); }))
            << run.screen().dump();
        run.settle(300);
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0);

        EXPECT_EQ(level_of(dir, 0), 77) << "the operator's own record";
        EXPECT_EQ(level_of(dir, 1), 20) << "鲁路 kept his level";
        EXPECT_EQ(level_of(dir, 2), 30);
        EXPECT_NE(read_file(dir.file("TEMPMSG.TMP")).find(" 鲁路 BBS (6:700/100)"), std::string::npos)
            << read_file(dir.file("TEMPMSG.TMP"));
        const std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
        EXPECT_NE(log.find("  卢楼 entering door\r\n"), std::string::npos) << log;
        for (const char *file : {"door.cfg read as UTF-8", "NOEDIT.TXT (the door's directory) read as UTF-8",
                                 "DORINFO1.DEF read as UTF-8"})
            EXPECT_EQ(log.find(file) != std::string::npos, utf8) << file << "\n" << log;
        for (const char *file : {"door.cfg reads both as GB2312 and as UTF-8: read as GB2312",
                                 "NOEDIT.TXT (the door's directory) reads both as GB2312 and as UTF-8",
                                 "DORINFO1.DEF reads both as GB2312 and as UTF-8: read as GB2312"})
            EXPECT_EQ(log.find(file) != std::string::npos, !utf8) << file << "\n" << log;
    }
}

}  // namespace
