// What a page turn asks of the user file, counted with strace on the real
// door: one pread of the bytes the page's 18 records take, at the page's
// position, and no other read or seek of the file.  On the short last page
// the end of the file cuts that read short, and one more read finds the end
// (a read cut short for another reason is carried on, as stdio did).
// Skips when strace is not installed or cannot trace here.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char STRACE[] = "/usr/bin/strace";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string RIGHT = "\x1b[C", LEFT = "\x1b[D";

// The user file's calls after one key from the line, as strace shows them
// ("pread64(5, ..., 18288, 18288) = 18288" becomes "pread 18288@18288=18288").
std::vector<std::vector<std::string>> file_calls_per_key(const std::string &log)
{
    static const std::regex open_users(R"re(^openat\(.*USERS\.BBS", .*\)\s+= (\d+)$)re");
    static const std::regex call(R"(^(\w+)\((\d+), (.*)\)\s+= (-?\d+))");
    static const std::regex key(R"re(^"\\33(\[[CD])?", \d+$)re");
    static const std::regex pread_args(R"(.*, (\d+), (\d+)$)");
    std::vector<std::vector<std::string>> keys;
    std::string users_fd;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, open_users)) {
            users_fd = m[1];
            continue;
        }
        if (!std::regex_search(line, m, call)) continue;
        const std::string name = m[1], fd = m[2], args = m[3], result = m[4];
        if (name == "read" && fd != users_fd && std::regex_match(args, key)) {
            keys.emplace_back();
            continue;
        }
        if (keys.empty() || fd != users_fd) continue;
        std::smatch a;
        if (name == "pread64" && std::regex_match(args, a, pread_args))
            keys.back().push_back("pread " + a[1].str() + "@" + a[2].str() + "=" + result);
        else
            keys.back().push_back(name);
    }
    return keys;
}

TEST(PageRead, OnePreadOfThePagesBytesPerPageTurn)
{
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    // 40 users and a fragment: pages of 18, 18 and 4 records.
    std::vector<BoardUser> users(40);
    for (int i = 0; i < 40; i++) users[i].name = "User " + std::to_string(i);
    ASSERT_TRUE(write_board(dir.path(), users));
    {
        FILE *f = fopen(dir.file("USERS.BBS").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        fputs("a fragment of a record", f);
        fclose(f);
    }
    const std::string log = dir.file("trace.log");
    DoorRun run;
    run.set_program(STRACE);
    ASSERT_TRUE(run.start(dir.path(),
                          {"-o", log, "-e", "trace=openat,read,pread64,readv,lseek,write",
                           ZEVOZIVU_BIN, "-B", "38400", "-P", "0", "-USERNAME", "Sysop"},
                          DoorSide::Caller, {"ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
    run.settle(300);
    const std::vector<std::string> keys = {RIGHT, RIGHT, RIGHT, LEFT};
    for (const std::string &k : keys) {
        run.send(k);
        run.settle(150);
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();

    const std::vector<std::vector<std::string>> calls = file_calls_per_key(read_file(log));
    if (calls.empty()) GTEST_SKIP() << "strace cannot trace here: " << read_file(log).substr(0, 200);
    // The last key is the ESC that ends the door.
    ASSERT_EQ(calls.size(), keys.size() + 1) << read_file(log).substr(0, 3000);
    const std::vector<std::vector<std::string>> expected = {
        {"pread 18288@18288=18288"},
        {"pread 18288@36576=4086", "pread 14202@40662=0"},   // 4 records and the fragment
        {"pread 18288@54864=0"},      // no next page: nothing changes
        {"pread 18288@18288=18288"},
        {},
    };
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(calls[i], expected[i]) << "key " << i;
}

}  // namespace
