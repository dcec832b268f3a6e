// Locating the door information file and the start of the call: the
// search table order, the 10-second rule, node names, the directories
// searched, local mode, the command line's call, the maximum door time and
// the start-up failure report.
#include "tests/kit/board/dropfile_test_fixture.h"
#include "kit/board/keywords.h"
#include "kit/board/kit_config.h"

#include "kit/board/startup_report.h"

#include <sys/wait.h>

using DropSearch = DropDir;

// Nodes 0 to 9 give their digit and 10 to 35 a letter counted from A, so 12 is A plus 2, which is
// C. From 36 on no single character is left and the name falls back to DORINFO1.DEF.
TEST(DropNodeName, ByNodeNumber)
{
    const std::pair<int, const char *> cases[] = {
        {0, "DORINFO0.DEF"}, {3, "DORINFO3.DEF"}, {9, "DORINFO9.DEF"}, {10, "DORINFOA.DEF"},
        {12, "DORINFOC.DEF"}, {35, "DORINFOZ.DEF"}, {36, "DORINFO1.DEF"}, {40, "DORINFO1.DEF"},
    };
    for (const auto &[node, name] : cases) {
        // Eight characters, the dot, three more and the closing zero make exactly 13 bytes.
        char out[13];
        dropfile_node_name(node, out);
        EXPECT_STREQ(out, name) << node;
    }
}

// The limit itself still belongs to the earlier table entry: 10 seconds later keeps EXITINFO.BBS,
// 11 does not. At -30 the same file is both earlier in the table and newer.
TEST_F(DropSearch, TenSecondRuleBetweenExitinfoAndDorinfo)
{
    struct Case {
        int dorinfo_later_by;
        uint8_t kind;
    };
    // Within 10 seconds the earlier table position wins; later than that
    // the newer file does.
    const Case cases[] = {{3, DROPFILE_EXITINFO_RA2}, {10, DROPFILE_EXITINFO_RA2},
                          {11, DROPFILE_DORINFO}, {30, DROPFILE_DORINFO}, {-30, DROPFILE_EXITINFO_RA2}};
    for (const Case &c : cases) {
        reset_call_values();
        write("EXITINFO.BBS", std::string(2363, '\0'));
        write_lines("DORINFO1.DEF", dorinfo_lines());
        // Both times are set by hand, as offsets in seconds from one base, so the result does not
        // depend on how quickly the two files were written.
        set_time("EXITINFO.BBS", 0);
        set_time("DORINFO1.DEF", c.dorinfo_later_by);
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_EQ(od_control.od_info_type, c.kind) << c.dorinfo_later_by;
    }
}

// Each file is compared with the best one so far, not with the first. DOOR.SYS is 20 seconds newer
// than CHAIN.TXT and replaces it; CALLINFO.BBS is 25 seconds newer than CHAIN.TXT but only 5 newer
// than DOOR.SYS, so DOOR.SYS stays.
TEST_F(DropSearch, NewestFileWinsAcrossTheTable)
{
    write_lines("CHAIN.TXT", numbered_lines(30));
    auto door = numbered_lines(5);
    door[0] = "NEWEST CALLER";
    write_lines("DOOR.SYS", door);
    write_lines("CALLINFO.BBS", numbered_lines(31));
    set_time("CHAIN.TXT", 0);
    set_time("DOOR.SYS", 20);
    set_time("CALLINFO.BBS", 25);   // not more than 10 s after DOOR.SYS
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
    EXPECT_STREQ(od_control.user_name, "Newest Caller");
}

// The time rule does not apply between these two. DORINFO1.DEF is a full minute newer here and
// still loses, because it serves only when the node's own file is absent.
TEST_F(DropSearch, NodeDorinfoBeatsDorinfo1WhateverTheTimes)
{
    od_control.od_node = 3;
    write_lines("DORINFO3.DEF", dorinfo_lines("NODE", "THREE"));
    write_lines("DORINFO1.DEF", dorinfo_lines("NODE", "ONE"));
    set_time("DORINFO3.DEF", 0);
    set_time("DORINFO1.DEF", 60);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_STREQ(od_control.user_name, "Node Three");
}

TEST_F(DropSearch, NodeNumbersNameTheirDorinfo)
{
    struct Case {
        int node;
        const char *expected;
    };
    // Node 12 reads DORINFOC.DEF; node 40 has no letter and reads DORINFO1.DEF.
    const Case cases[] = {{12, "Node C"}, {40, "Node One"}};
    write_lines("DORINFOC.DEF", dorinfo_lines("NODE", "C"));
    write_lines("DORINFO1.DEF", dorinfo_lines("NODE", "ONE"));
    // This file must not be chosen by either row. It would be if node 40 were reduced to its last
    // digit.
    write_lines("DORINFO0.DEF", dorinfo_lines("NODE", "ZERO"));
    set_time("DORINFOC.DEF", 0);
    set_time("DORINFO1.DEF", 0);
    set_time("DORINFO0.DEF", 0);
    for (const Case &c : cases) {
        reset_call_values();
        od_control.od_node = static_cast<int16_t>(c.node);
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_STREQ(od_control.user_name, c.expected) << c.node;
    }
}

// The order is the TASK variable, then the Node keyword, then -N. Each row takes away the
// strongest source of the row before, and the caller's name tells which node's file was read.
TEST_F(DropSearch, TaskWinsOverNodeKeywordAndCommandLine)
{
    for (int n : {3, 4, 7}) {
        std::string name = "DORINFO" + std::to_string(n) + ".DEF";
        write_lines(name, dorinfo_lines("NODE", std::to_string(n)));
        set_time(name, 0);
    }
    struct Case {
        const char *task;
        const char *node_keyword;
        int16_t dash_n;
        const char *expected;
    };
    const Case cases[] = {
        {"4", "3", 7, "Node 4"},
        {nullptr, "3", 7, "Node 3"},
        {nullptr, nullptr, 7, "Node 7"},
    };
    for (const Case &c : cases) {
        reset_call_values();
        od_control.od_node = c.dash_n;
        cmdline_state.node = c.dash_n;
        // The environment belongs to the whole process, so the later rows must remove the value
        // set by the first.
        if (c.task) setenv("TASK", c.task, 1);
        else unsetenv("TASK");
        kit_config_begin();
        if (c.node_keyword) kit_config_keyword("NODE", c.node_keyword);
        kit_config_end();
        // The node is settled after the keywords have been read and before the search, since the
        // search builds the DORINFO name from it.
        kit_config_settle_node();
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_STREQ(od_control.user_name, c.expected);
    }
}

// The directory carries a name from the table and must not be taken as a candidate. The stored
// path keeps the spelling found on disk, not the one in the table.
TEST_F(DropSearch, NamesMatchWithoutRegardToCaseAndOnlyFilesCount)
{
    ASSERT_EQ(mkdir("DOOR.SYS", 0755), 0);   // a directory is not a drop file
    write_lines("Chain.Txt", numbered_lines(30));
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_CHAIN_TXT);
    EXPECT_EQ(std::string(call_start.path), "./Chain.Txt");
}

// Root reads every file, so the search runs in a child that has given root
// up for an ordinary user.
TEST_F(DropSearch, UnreadableFileDoesNotCount)
{
    write_lines("DORINFO1.DEF", dorinfo_lines());
    write_lines("CHAIN.TXT", numbered_lines(30));
    // With equal times DORINFO1.DEF would win by its table place, so getting CHAIN.TXT shows that
    // the unreadable file was left out of the choice. Compare UnreadableWinnerEndsTheSearch, where
    // the file opens but is too short.
    set_time("CHAIN.TXT", 0);
    set_time("DORINFO1.DEF", 0);
    ASSERT_EQ(chmod("DORINFO1.DEF", 0), 0);
    // The exit code tells the failures apart: 2 when root's rights could not be given up, 3 when
    // no file was chosen, 4 when the wrong one was. The group is changed before the user, because
    // after setuid the process may no longer change its group.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (chmod(".", 0777) != 0 || chmod("CHAIN.TXT", 0644) != 0 ||
                                   setgid(65534) != 0 || setuid(65534) != 0))
                exit(2);
            if (!dropfile_choose_source()) exit(3);
            exit(od_control.od_info_type == DROPFILE_CHAIN_TXT ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DropSearch, InfoPathNamingAFileGivesItsKindByName)
{
    ASSERT_EQ(mkdir("node2", 0755), 0);
    write_lines("node2/dorinfo2.def", dorinfo_lines("SECOND", "NODE"));
    // A complete file in the current directory, which must be ignored once the path names another
    // file.
    write_lines("DORINFO1.DEF", dorinfo_lines());
    // A DOS path with drive letter and backslashes, absolute.
    std::string dos = "C:" + tmp.path() + "/node2/dorinfo2.def";
    for (char &ch : dos)
        if (ch == '/') ch = '\\';
    // The copy below has no bound of its own, and the length of the temporary directory's path is
    // not fixed, so the size is checked first.
    ASSERT_LT(dos.size(), sizeof od_control.info_path);
    strcpy(od_control.info_path, dos.c_str());
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_DORINFO);
    EXPECT_STREQ(od_control.user_name, "Second Node");
    // The drive letter is dropped and the backslashes become slashes. The call's directory is then
    // the part before the file name, not the current directory.
    EXPECT_EQ(std::string(call_start.dir), tmp.path() + "/node2");
}

// A drop file named directly (-D or BBSDir) is found whatever case the
// board wrote its name in, as the directory search finds it.
TEST_F(DropSearch, InfoPathNamingAFileInAnotherCase)
{
    ASSERT_EQ(mkdir("node", 0755), 0);
    write_lines("node/dorinfo1.def", dorinfo_lines("LOWER", "CASE"));
    const char *const names[] = {"node/DORINFO1.DEF", "node\\Dorinfo1.Def", "node/dorinfo1.def"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        reset_call_values();
        strcpy(od_control.info_path, name);
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_EQ(od_control.od_info_type, DROPFILE_DORINFO);
        EXPECT_STREQ(od_control.user_name, "Lower Case");
        // All three spellings end in the same stored path, with the name as it is on disk and the
        // backslash turned into a slash.
        EXPECT_EQ(std::string(call_start.path), "node/dorinfo1.def");
        EXPECT_EQ(std::string(call_start.dir), "node");
    }
}

// Times are compared within one directory only. The file in the current directory is 100 seconds
// newer, yet bbs wins because it comes first and holds a known name. The second row also shows
// that a trailing backslash on the path is accepted.
TEST_F(DropSearch, FirstDirectoryHoldingAnyNameDecides)
{
    ASSERT_EQ(mkdir("bbs", 0755), 0);
    ASSERT_EQ(mkdir("empty", 0755), 0);
    write_lines("bbs/CHAIN.TXT", numbered_lines(30));
    write_lines("DOOR.SYS", {"CURRENT DIR", "0", "0", "10", "G"});
    set_time("bbs/CHAIN.TXT", 0);
    set_time("DOOR.SYS", 100);

    struct Case {
        const char *info_path;
        uint8_t kind;
    };
    // A configured directory with a file wins over a newer one in the
    // current directory; an empty one passes the search on.
    const Case cases[] = {{"bbs", DROPFILE_CHAIN_TXT}, {"empty\\", DROPFILE_DOOR_SYS_SHORT}};
    for (const Case &c : cases) {
        reset_call_values();
        strcpy(od_control.info_path, c.info_path);
        ASSERT_TRUE(dropfile_choose_source()) << c.info_path;
        EXPECT_EQ(od_control.od_info_type, c.kind) << c.info_path;
    }
}

// RA is searched before PCB, whatever the order in which the variables were set. The current
// directory comes before both, so it must hold no drop file here.
TEST_F(DropSearch, BoardDirectoriesFromTheEnvironment)
{
    ASSERT_EQ(mkdir("ra", 0755), 0);
    ASSERT_EQ(mkdir("pcb", 0755), 0);
    write_lines("ra/DORINFO1.DEF", dorinfo_lines("FROM", "RA"));
    write_lines("pcb/DORINFO1.DEF", dorinfo_lines("FROM", "PCB"));
    setenv("PCB", "pcb", 1);
    setenv("RA", "ra", 1);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_STREQ(od_control.user_name, "From Ra");
    EXPECT_EQ(std::string(call_start.dir), "ra");
}

TEST_F(DropSearch, UnreadableWinnerEndsTheSearch)
{
    // The newest file is a 30-line DOOR.SYS: the start fails although an
    // older DORINFO1.DEF could be read.
    auto lines = numbered_lines(30);
    lines[0] = "COM1:";
    write_lines("DOOR.SYS", lines);
    write_lines("DORINFO1.DEF", dorinfo_lines());
    set_time("DORINFO1.DEF", 0);
    set_time("DOOR.SYS", 60);
    EXPECT_FALSE(dropfile_choose_source());
}

// Speed and port together describe a call well enough to start without a file. The search then
// succeeds with type DROPFILE_NONE and leaves the values from the command line as they are.
TEST_F(DropSearch, CommandLineCallWithoutFile)
{
    cmdline_state.rate_given = cmdline_state.port_given = true;
    od_control.baud = 19200;
    od_control.port = 1;
    strcpy(od_control.user_name, "Zhang San");
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_NONE);
    EXPECT_EQ(od_control.baud, 19200u);
    EXPECT_STREQ(od_control.user_name, "Zhang San");

    // Without the port the same start fails.
    reset_call_values();
    cmdline_state.rate_given = true;
    od_control.baud = 19200;
    EXPECT_FALSE(dropfile_choose_source());
}

// The complete DORINFO1.DEF is there only to be ignored. The location is taken from the SystemName
// keyword, else from the board name already set, else it is "Unknown Location". The keyword does
// not change system_name itself.
TEST_F(DropSearch, LocalModeReadsNoFile)
{
    write_lines("DORINFO1.DEF", dorinfo_lines());
    struct Case {
        const char *bbsname;
        const char *system_keyword;
        const char *location;
    };
    const Case cases[] = {
        {"", nullptr, "Unknown Location"},
        {"Cmd Board", nullptr, "Cmd Board"},
        {"Cmd Board", "Keyword Board", "Keyword Board"},
    };
    for (const Case &c : cases) {
        reset_call_values();
        od_control.od_force_local = true;
        strcpy(od_control.system_name, c.bbsname);
        if (c.system_keyword) {
            kit_config_begin();
            kit_config_keyword("SYSTEMNAME", c.system_keyword);
            kit_config_end();
        }
        ASSERT_TRUE(dropfile_choose_source());
        // The search only decides that no file is read; the location, the preset name and the 60
        // minutes are checked after this second step.
        dropfile_settle_call();
        EXPECT_EQ(od_control.od_info_type, DROPFILE_NONE);
        EXPECT_EQ(od_control.baud, 0u);
        EXPECT_STREQ(od_control.user_location, c.location);
        EXPECT_STREQ(od_control.system_name, c.bbsname);
        // No -USERNAME: the sysop's name is the preset of the name window.
        EXPECT_STREQ(od_control.user_name, "Sysop");
        EXPECT_TRUE(dropfile_name_window_wanted);
        EXPECT_EQ(od_control.user_timelimit, 60);
    }
}

// The sysop's name is only a preset, so the name window is still wanted with it. A user name given
// beforehand is kept and suppresses the window, as the second half shows.
TEST_F(DropSearch, LocalModePresetFromSysopNameKeyword)
{
    od_control.od_force_local = true;
    kit_config_begin();
    kit_config_keyword("SYSOPNAME", "Li Si");
    kit_config_end();
    ASSERT_TRUE(dropfile_choose_source());
    dropfile_settle_call();
    EXPECT_STREQ(od_control.user_name, "Li Si");

    reset_call_values();
    od_control.od_force_local = true;
    strcpy(od_control.user_name, "Given Name");
    ASSERT_TRUE(dropfile_choose_source());
    dropfile_settle_call();
    EXPECT_STREQ(od_control.user_name, "Given Name");
    EXPECT_FALSE(dropfile_name_window_wanted);
}

// The limit and the deduction add up to the minutes read from the file: with a maximum of 30 and
// 50 left, the limit is 30 and 20 are withheld. A maximum of 0 withholds nothing, and neither does
// one above the time left.
TEST_F(DropSearch, MaximumDoorTimeWithholdsMinutes)
{
    struct Case {
        int16_t maxtime, left, limit, deduction;
    };
    const Case cases[] = {{30, 50, 30, 20}, {30, 20, 20, 0}, {0, 50, 50, 0}, {1441, 50, 50, 0}};
    for (const Case &c : cases) {
        reset_call_values();
        auto lines = dorinfo_lines();
        lines[11] = std::to_string(c.left);
        write_lines("DORINFO1.DEF", lines);
        od_control.od_maxtime = c.maxtime;
        ASSERT_TRUE(dropfile_choose_source());
        dropfile_settle_call();
        // The minutes as read are kept apart from the limit, so they still say 50 after the limit
        // was cut to 30.
        EXPECT_EQ(call_start.minutes_at_start, c.left);
        EXPECT_EQ(od_control.user_timelimit, c.limit) << c.maxtime;
        EXPECT_EQ(od_control.od_maxtime_deduction, c.deduction) << c.maxtime;
    }
}

TEST_F(DropSearch, TerminalDefaultsAndSysopDefault)
{
    // Both flags are switched on first, so that finding them off proves they were cleared and not
    // merely never set.
    od_control.user_avatar = true;
    od_control.user_rip = true;
    write_lines("DORINFO1.DEF", {"BBS", "", "", "COM1", "2400", "0", "A", "", "", "1", "5", "5"});
    ASSERT_TRUE(dropfile_choose_source());
    dropfile_settle_call();
    EXPECT_FALSE(od_control.user_avatar);
    EXPECT_FALSE(od_control.user_rip);
    EXPECT_EQ(od_control.user_attribute & 2, 2);
    EXPECT_EQ(od_control.user_screen_length, 23);
    EXPECT_TRUE(od_control.od_page_pausing);
    EXPECT_STREQ(od_control.sysop_name, "Sysop");
    EXPECT_EQ(call_start.baud_read, 2400u);
}

// The report keeps its text and adds one line: the names looked for and the
// directories in search order, or the file found that could not be read.
TEST_F(DropSearch, NoFileReportNamesWhatWasLookedForAndWhere)
{
    // The names common to all rows, in table order. Only the DORINFO part before them changes with
    // the node: node 3 looks for its own name first and then for DORINFO1.DEF.
    const std::string all_but_node =
        "CHAIN.TXT, SFDOORS.DAT, DOOR.SYS, CALLINFO.BBS, SFMAIN.DAT, SFFILE.DAT, "
        "SFMESS.DAT, SFSYSOP.DAT (any case) in ";
    struct Case {
        const char *name;
        int node;
        const char *info_path;
        const char *ra;
        const char *file;        // written into the current directory
        std::string file_bytes;
        std::string detail;
    };
    // The first row's path loses its drive letter and is reported as missing, so the search lists
    // only the current directory and ra. The two-line DOOR.SYS begins with a port and is too short
    // for the full form. The 500 bytes are an accepted EXITINFO.BBS size, so that row fails only
    // for want of the companion file.
    const Case cases[] = {
        {"nothing anywhere", 1, "C:\\BBS\\NODE7", "ra", nullptr, "",
         "Looked for DOOR32.SYS, EXITINFO.BBS, DORINFO1.DEF, " + all_but_node +
             "., ra; the drop-file path (-D or BBSDir) /BBS/NODE7 does not exist"},
        {"node 3 names its DORINFO", 3, "", nullptr, nullptr, "",
         "Looked for DOOR32.SYS, EXITINFO.BBS, DORINFO3.DEF, DORINFO1.DEF, " + all_but_node + "."},
        {"a DOOR.SYS too short", 1, "", nullptr, "door.sys", "COM1:\r\n2\r\n",
         "Found ./door.sys but could not read it in full"},
        {"EXITINFO.BBS alone", 1, "", nullptr, "EXITINFO.BBS", std::string(500, '\0'),
         "Found ./EXITINFO.BBS but could not read it in full, with a whole DORINFO1.DEF beside it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_call_values();
        od_control.od_node = (uint16_t)c.node;
        strcpy(od_control.info_path, c.info_path);
        if (c.file) write(c.file, c.file_bytes);
        std::vector<std::string> env;
        if (c.ra) env.push_back(std::string("RA=") + c.ra);
        // The whole output is compared, so an extra or missing line fails as well as a wrong one.
        EXPECT_EQ(start_call_output(tmp.file("stdout.txt"), env),
                  "[Tessvoln之二  Quorvane]: Unable to read door information (drop) file.\n" +
                      c.detail +
                      "\nUse the -HELP command line option for help, or -LOCAL for local mode.\n");
        if (c.file) {
            // The file must go before the next row, where it would be found again and change the
            // report.
            ASSERT_EQ(unlink(c.file), 0);
        }
    }
}

// The program name, GB2312, is shown in the local terminal's character set;
// when standard output is the caller's line it stays GB2312.
TEST_F(DropSearch, ReportShowsTheProgramNameInTheTerminalsCharacterSet)
{
    // The u8 literal is UTF-8 whatever character set the compiler uses for plain literals. The
    // cast is needed where such literals have the type char8_t.
    const std::string utf8_name = (const char *)u8"[Tessvoln之二  Quorvane]: ";
    const std::string gb_name = "[Tessvoln之二  Quorvane]: ";
    struct Case {
        std::vector<std::string> env;
        std::string name;
    };
    // LC_ALL outranks LANG, so the third row is UTF-8 although LANG is C. In the last row the
    // locale says UTF-8 too, but standard output is the caller's line and the name stays as it is.
    const Case cases[] = {
        {{"LANG=zh_CN.GB2312"}, gb_name},
        {{"LANG=C.UTF-8"}, utf8_name},
        {{"LANG=C", "LC_ALL=en_US.utf8"}, utf8_name},
        {{"LANG=C.UTF-8", "DOOR_SERIAL=stdio"}, gb_name},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env.back());
        reset_call_values();
        const std::string out = start_call_output(tmp.file("stdout.txt"), c.env);
        // Only the start is compared, by the byte length of the expected name, which differs
        // between the two character sets. The text after it is covered by the report test above.
        EXPECT_EQ(out.substr(0, c.name.size()), c.name);
    }
}
