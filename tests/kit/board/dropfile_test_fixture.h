// Shared fixture of the door information file tests: a fresh directory as
// the current directory, a reset control record, and writers for the small
// files the tests need.
#pragma once

#include "kit/board/cmdline.h"
#include "kit/board/dropfile.h"
#include "kit/board/dropfile_read_exitinfo.h"
#include "kit/board/dropfile_search.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/dropfile_write.h"
#include "kit/board/kit_config.h"
#include "kit/board/logfile.h"
#include "kit/odkit.h"
#include "tests/support/pty_harness.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

// An extended key (a cursor, function or Alt key) as the key decoder hands
// it to the queue, from the local keyboard or the caller.
inline tODInputEvent extended_key(uint8_t code, bool remote)
{
    tODInputEvent event;
    event.EventType = EVENT_EXTENDED_KEY;
    event.bFromRemote = remote;
    event.chKeyPress = static_cast<char>(code);
    return event;
}

// Call values as od_parse_cmd_line leaves them without options, and no
// configuration keywords.
inline void reset_call_values()
{
    memset(&od_control, 0, sizeof od_control);
    memset(&cmdline_state, 0, sizeof cmdline_state);
    memset(&call_start, 0, sizeof call_start);
    call_start.start_time = time(nullptr);   // files written now are this call's
    od_control.user_timelimit = 60;
    od_control.user_ansi = true;
    od_control.od_node = 1;
    cmdline_state.parsed = true;
    strcpy(od_control.od_prog_name, "[Tessvoln之二  Quorvane]");
    kit_config_begin();   // forgets keywords of an earlier case
    kit_config_end();
}

// n lines "1", "2", ... whose entries the test replaces where it matters.
inline std::vector<std::string> numbered_lines(int n)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= n; i++) lines.push_back(std::to_string(i));
    return lines;
}

class DropDir : public ::testing::Test {
protected:
    TempDir tmp;
    char old_cwd[PATH_MAX] = {};
    // set_time's times count from here: half a minute before the call
    // starts, so that no file it dates is an ended call's or the future's.
    const time_t file_time_base = time(nullptr) - 30;

    void SetUp() override
    {
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
        for (const char *var : {"TASK", "RA", "QUICK", "PCB", "BBS"}) unsetenv(var);
        reset_call_values();
    }
    void TearDown() override
    {
        for (const char *var : {"TASK", "RA", "QUICK", "PCB", "BBS"}) unsetenv(var);
        ASSERT_EQ(chdir(old_cwd), 0);
    }

    // Writes bytes to a file relative to the test directory.
    void write(const std::string &name, const std::string &bytes)
    {
        std::ofstream out(name, std::ios::binary);
        out << bytes;
    }
    // Writes lines, each ending in CR LF.
    void write_lines(const std::string &name, const std::vector<std::string> &lines)
    {
        std::string bytes;
        for (const auto &l : lines) bytes += l + "\r\n";
        write(name, bytes);
    }
    // DOOR.SYS of a local call (COM0) of name at level security, 60 minutes
    // left.
    void write_local_door_sys(const std::string &name, const std::string &security)
    {
        std::vector<std::string> lines = numbered_lines(31);
        lines[0] = "COM0:";
        lines[9] = name;
        lines[14] = security;
        lines[18] = "60";
        write_lines("DOOR.SYS", lines);
    }
    // A local call of JOHN SMITH (level 100, 60 minutes) from a DOOR.SYS,
    // inactivity limit 200 s, logging to T.LOG; the log's tables are
    // filled, the watch is not started.
    void settle_local_door_sys_call()
    {
        write_local_door_sys("JOHN SMITH", "100");
        ASSERT_TRUE(dropfile_choose_source());
        dropfile_settle_call();
        od_control.od_inactivity = 200;
        od_control.od_logfile = ODLogEnable;
        strcpy(od_control.od_logfile_name, "T.LOG");
        log_fill_tables();
    }
    // Sets a file's modification time to file_time_base + offset seconds.
    void set_time(const std::string &name, int offset)
    {
        struct utimbuf times;
        times.actime = times.modtime = file_time_base + offset;
        ASSERT_EQ(utime(name.c_str(), &times), 0);
    }
};

// Output of dropfile_start_call in a child process, which it ends; the
// locale and line variables set first.
inline std::string start_call_output(const std::string &path, const std::vector<std::string> &env = {})
{
    EXPECT_EXIT(
        {
            if (!freopen(path.c_str(), "w", stdout)) _exit(99);
            setenv("LANG", "zh_CN.GB2312", 1);
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            unsetenv("DOOR_SERIAL");
            for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
            dropfile_start_call();
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A DORINFO file: board, sysop, port, rate, caller, location, ANSI,
// security, minutes.
inline std::vector<std::string> dorinfo_lines(const std::string &first = "JOHN",
                                              const std::string &last = "SMITH-JONES")
{
    return {"Dragon's Lair", "DICK", "DENNISON", "COM2", "2400 BAUD,N,8,1", "0",
            first, last, "MIDDLETOWN NY", "1", "10", "45"};
}
