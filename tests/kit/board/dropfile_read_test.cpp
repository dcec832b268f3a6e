// Each kind of door information file, read from a small fixture: the call
// values it gives, its required length, and the lines kept as read.
#include "tests/kit/board/dropfile_test_fixture.h"

using DropRead = DropDir;

// Ports are stored from zero: COM1 gives 0 in LineEndsAndNumbers, so the 1 expected here is the
// second port. The names come back with small letters after each initial, also after a hyphen.
TEST_F(DropRead, DorinfoGivesNamesLineAndLimits)
{
    write_lines("DORINFO1.DEF", dorinfo_lines());
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_DORINFO);
    EXPECT_STREQ(od_control.system_name, "Dragon's Lair");
    EXPECT_STREQ(od_control.sysop_name, "Dick Dennison");
    EXPECT_STREQ(od_control.user_name, "John Smith-Jones");
    EXPECT_STREQ(od_control.user_location, "Middletown Ny");
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.baud, 2400u);
    EXPECT_TRUE(od_control.user_ansi);
    EXPECT_EQ(od_control.user_security, 10);
    EXPECT_EQ(od_control.user_timelimit, 45);
    // With no drop-file path set, the search runs in the current directory, and the stored path is
    // that directory, a slash and the name found.
    EXPECT_EQ(std::string(call_start.path), "./DORINFO1.DEF");
    EXPECT_EQ(std::string(call_start.dir), ".");
}

// First and last name are each cut to 17 bytes before they are joined, so the 26 letters end at q
// and " Lee" still follows. The cut ignores character boundaries: nine GB2312 characters keep
// eight whole ones and the lead byte of the ninth. An empty last name adds no space.
TEST_F(DropRead, DorinfoNamesAreCutByBytes)
{
    struct Case {
        std::string first, last, expected;
    };
    const std::string zhang = "张三";               // two GB2312 characters, 4 bytes
    const std::string nine = "一二三四五六七八九";   // 18 bytes: cut at 17 splits the ninth
    const Case cases[] = {
        {zhang, "", zhang},                              // no trailing space
        {nine, "", nine.substr(0, 17)},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "LEE", "Abcdefghijklmnopq Lee"},
    };
    for (const Case &c : cases) {
        reset_call_values();
        write_lines("DORINFO1.DEF", dorinfo_lines(c.first, c.last));
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_EQ(std::string(od_control.user_name), c.expected) << c.first;
    }
}

TEST_F(DropRead, DorinfoPortZeroIsLocalAndAnsiZeroIsOff)
{
    auto lines = dorinfo_lines();
    lines[3] = "COM0";
    lines[9] = "0";
    write_lines("DORINFO1.DEF", lines);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.baud, 0u);
    EXPECT_FALSE(od_control.user_ansi);
}

// The required lengths are therefore 12, 30, 32, 31 and 31 lines. A file that is refused must also
// leave the call values alone, which is why a name is put in place before the search and checked
// after it.
TEST_F(DropRead, ShortFilesCountAsNone)
{
    struct Case {
        const char *name;
        int lines;
    };
    // One line fewer than each kind requires.
    const Case cases[] = {
        {"DORINFO1.DEF", 11}, {"CHAIN.TXT", 29}, {"SFDOORS.DAT", 31},
        {"CALLINFO.BBS", 30}, {"DOOR.SYS", 30},
    };
    for (const Case &c : cases) {
        reset_call_values();
        strcpy(od_control.user_name, "Command Line");
        auto lines = numbered_lines(c.lines);
        lines[0] = "COM1:";
        write_lines(c.name, lines);
        EXPECT_FALSE(dropfile_choose_source()) << c.name;
        EXPECT_STREQ(od_control.user_name, "Command Line") << c.name;
        // A file left behind would still be a candidate in the next case and could be the one that
        // is refused.
        unlink(c.name);
    }
}

TEST_F(DropRead, ChainTxtTakesSecondsLeft)
{
    auto lines = numbered_lines(30);
    lines[1] = "MRBILL";
    lines[2] = "BILL O'HARA";
    lines[10] = "255";
    lines[13] = "1";
    lines[14] = "1";
    lines[15] = "2225.78";
    lines[19] = "9600";
    lines[20] = "2";
    write_lines("CHAIN.TXT", lines);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_CHAIN_TXT);
    EXPECT_STREQ(od_control.user_name, "Bill O'hara");
    EXPECT_STREQ(od_control.user_handle, "Mrbill");
    EXPECT_EQ(od_control.user_security, 255);
    EXPECT_EQ(od_control.user_timelimit, 37);
    EXPECT_EQ(od_control.baud, 9600u);
    EXPECT_EQ(od_control.port, 1);
}

// Both names go through the same reading and report the same kind, so the type value does not tell
// which of them was found. 32 lines is the shortest length accepted; the lines beyond it, up to 39
// here, are kept and counted.
TEST_F(DropRead, SfdoorsFamilyAndItsOptionalLines)
{
    for (const char *name : {"SFDOORS.DAT", "SFSYSOP.DAT"}) {
        for (int count : {32, 39}) {
            reset_call_values();
            auto lines = numbered_lines(count);
            lines[1] = "ANNE-MARIE O'NEIL";
            lines[4] = "14400";
            lines[5] = "1";
            lines[6] = "88";
            lines[9] = "TRUE";
            lines[10] = "30";
            write_lines(name, lines);
            ASSERT_TRUE(dropfile_choose_source()) << name;
            EXPECT_EQ(od_control.od_info_type, DROPFILE_SFDOORS);
            EXPECT_STREQ(od_control.user_name, "Anne-Marie O'neil");
            EXPECT_EQ(od_control.user_timelimit, 88);
            EXPECT_EQ(od_control.user_security, 30);
            EXPECT_EQ(od_control.baud, 14400u);
            EXPECT_EQ(od_control.port, 0);
            EXPECT_EQ(drop_text.count, count);
            // SFDOORS.DAT stands before SFSYSOP.DAT in the search order and would win at nearly
            // equal times. Since both give the same kind and values, a leftover could pass for the
            // file under test.
            unlink(name);
        }
    }
}

TEST_F(DropRead, CallinfoBbs)
{
    auto lines = numbered_lines(31);
    lines[0] = "JANE DOE";
    lines[1] = "5";   // local
    lines[3] = "20";
    lines[4] = "33";
    lines[5] = "MONO";
    write_lines("CALLINFO.BBS", lines);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_CALLINFO);
    EXPECT_STREQ(od_control.user_name, "Jane Doe");
    EXPECT_EQ(od_control.user_security, 20);
    EXPECT_EQ(od_control.user_timelimit, 33);
    EXPECT_EQ(od_control.baud, 0u);
    EXPECT_FALSE(od_control.user_ansi);
}

// A full DOOR.SYS of n lines with the values the door relies on.
static std::vector<std::string> door_sys_lines(int n)
{
    auto lines = numbered_lines(n);
    lines[0] = "COM2:";
    lines[1] = "19200";
    lines[9] = "JOHN SMITH";
    lines[14] = "100";
    lines[17] = "7560";
    lines[18] = "126";
    lines[19] = "GR";
    lines[22] = "1,2,3";
    if (n >= 36) {
        lines[34] = "MICHAEL STUD";
        lines[35] = "THE STUD";
    }
    return lines;
}

TEST_F(DropRead, DoorSysFullFormsByLength)
{
    struct Case {
        int lines;
        uint8_t kind;
        const char *sysop;   // only when line 36 exists
    };
    const Case cases[] = {
        {31, DROPFILE_DOOR_SYS, "Sysop"},
        {35, DROPFILE_DOOR_SYS, "Sysop"},
        {36, DROPFILE_DOOR_SYS, "Michael Stud"},
        {52, DROPFILE_DOOR_SYS_52, "Michael Stud"},
    };
    for (const Case &c : cases) {
        reset_call_values();
        write_lines("DOOR.SYS", door_sys_lines(c.lines));
        ASSERT_TRUE(dropfile_choose_source()) << c.lines;
        // This step supplies the default "Sysop" for the 31- and 35-line files, which carry no
        // sysop name. It must follow the search, because it fills in what the file left empty.
        dropfile_settle_call();
        EXPECT_EQ(od_control.od_info_type, c.kind) << c.lines;
        EXPECT_STREQ(od_control.user_name, "John Smith");
        EXPECT_EQ(od_control.user_security, 100);
        EXPECT_EQ(od_control.user_timelimit, 126);
        EXPECT_EQ(od_control.port, 1);
        EXPECT_EQ(od_control.baud, 19200u);
        EXPECT_STREQ(od_control.sysop_name, c.sysop) << c.lines;
    }
}

TEST_F(DropRead, DoorSysConferenceContinuationLinesAreLeftOut)
{
    // Two continuation lines after line 23 make a 31-line file of 33
    // physical lines; without the rule line 24 onward would be shifted.
    auto lines = door_sys_lines(36);
    lines.insert(lines.begin() + 23, {"4,5,6", "7,8"});
    write_lines("DOOR.SYS", lines);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(drop_text.count, 36);
    EXPECT_STREQ(drop_line(24), "24");
    EXPECT_STREQ(od_control.sysop_name, "Michael Stud");
}

// The five lines are name, port, speed, minutes and graphics. Port 2 is stored as 1 with the speed
// as given. Port 0 means a local call, so the port becomes -1 and the speed 0 although the file
// says 2400.
TEST_F(DropRead, DoorSysShortForm)
{
    struct Case {
        const char *port;
        uint32_t baud;
        int16_t port_value;
    };
    const Case cases[] = {{"2", 2400, 1}, {"0", 0, -1}};
    for (const Case &c : cases) {
        reset_call_values();
        write_lines("DOOR.SYS", {"JOHN SMITH", c.port, "2400", "42", "M"});
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
        EXPECT_STREQ(od_control.user_name, "John Smith");
        EXPECT_EQ(od_control.user_timelimit, 42);
        EXPECT_EQ(od_control.baud, c.baud);
        EXPECT_EQ(od_control.port, c.port_value);
        EXPECT_FALSE(od_control.user_ansi);
    }
}

TEST_F(DropRead, LinesAreKeptWhole)
{
    auto lines = door_sys_lines(31);
    lines[30] = std::string(300, 'x');
    lines[29] = "";
    write_lines("DOOR.SYS", lines);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(std::string(drop_line(31)), std::string(300, 'x'));
    EXPECT_STREQ(drop_line(30), "");
    EXPECT_STREQ(drop_line(3), "3");
}

TEST_F(DropRead, LineEndsAndNumbers)
{
    // LF-only line ends, a last line without its end, blanks and signs in
    // numbers.
    write("DORINFO1.DEF", "BBS\nA\nB\nCOM1\n  9600\n0\nX\nY\nZ\n1\n+25x\n-3");
    ASSERT_TRUE(dropfile_choose_source());
    // Leading blanks are skipped, and a number ends at the first character that is not a digit, so
    // "+25x" is 25. The -3 stays negative, and it also shows that the unterminated last line
    // counts as the twelfth.
    EXPECT_EQ(od_control.baud, 9600u);
    EXPECT_EQ(od_control.user_security, 25);
    EXPECT_EQ(od_control.user_timelimit, -3);
    EXPECT_EQ(od_control.port, 0);
}

// An EXITINFO.BBS of size bytes with a recognisable time used today and
// handle where the RemoteAccess 2.x record holds them.
static std::string exitinfo(size_t size)
{
    std::string bytes(size, '\0');
    // Which field is filled depends on the size, because the time used lies at offset 721 in the
    // largest form and at 387 in the smaller ones. The different values, 17 and 9, tell the test
    // which offset was read. The size checks also keep the writes inside the string.
    if (size >= 2363) {
        bytes[721] = 17;    // Elapsed, little-endian
        // The handle is stored as a length byte followed by its text, so the 4 must match the four
        // letters written after it.
        bytes[507] = 4;
        bytes.replace(508, 4, "ZHAO");
    } else if (size >= 389) {
        bytes[387] = 9;
    }
    return bytes;
}

// The size alone selects the form, and the rows stand on both sides of each limit. Bytes past the
// selected form are not kept: 1492 bytes are cut to 902, 2362 to 1493 and 4000 to 2363.
TEST_F(DropRead, ExitinfoFormBySize)
{
    struct Case {
        size_t size;
        bool read;
        uint8_t kind;
        size_t kept;
    };
    const Case cases[] = {
        {300, false, 0, 0},
        {451, false, 0, 0},
        {452, true, DROPFILE_EXITINFO, 452},
        {476, true, DROPFILE_EXITINFO, 476},
        {477, true, DROPFILE_EXITINFO_902, 477},
        {1492, true, DROPFILE_EXITINFO_902, 902},
        {1493, true, DROPFILE_EXITINFO_EXT, 1493},
        {2362, true, DROPFILE_EXITINFO_EXT, 1493},
        {2363, true, DROPFILE_EXITINFO_RA2, 2363},
        {4000, true, DROPFILE_EXITINFO_RA2, 2363},
    };
    for (const Case &c : cases) {
        reset_call_values();
        write("EXITINFO.BBS", exitinfo(c.size));
        write_lines("DORINFO1.DEF", dorinfo_lines());
        set_time("EXITINFO.BBS", 0);
        // Three seconds is within the ten-second rule, so EXITINFO.BBS stays the choice. That is
        // why the 300- and 451-byte rows fail although a complete DORINFO1.DEF is there: the
        // search does not fall back to it.
        set_time("DORINFO1.DEF", 3);
        EXPECT_EQ(dropfile_choose_source(), c.read) << c.size;
        if (!c.read) continue;
        EXPECT_EQ(od_control.od_info_type, c.kind) << c.size;
        EXPECT_EQ(exitinfo_record.length, c.kept) << c.size;
        // Names, security and minutes come from DORINFO1.DEF.
        EXPECT_STREQ(od_control.user_name, "John Smith-Jones");
        EXPECT_STREQ(od_control.system_name, "Dragon's Lair");
        EXPECT_EQ(od_control.user_security, 10);
        EXPECT_EQ(od_control.user_timelimit, 45);
        EXPECT_EQ(od_control.user_time_used, c.kind == DROPFILE_EXITINFO_RA2 ? 17 : 9) << c.size;
    }
}

TEST_F(DropRead, ExitinfoRa2KeepsTheRecordAndTakesTheAlias)
{
    std::string bytes = exitinfo(2363);
    // A mark in the very last byte makes the comparison below fail if the record is kept even one
    // byte short.
    bytes[2362] = 'Q';
    write("EXITINFO.BBS", bytes);
    write_lines("DORINFO1.DEF", dorinfo_lines());
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_STREQ(od_control.user_handle, "Zhao");
    // The length is passed explicitly because the record is full of zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(exitinfo_record.data), 2363), bytes);
}

TEST_F(DropRead, ExitinfoNeedsAFullDorinfo1Beside)
{
    write("EXITINFO.BBS", exitinfo(2363));
    write_lines("CHAIN.TXT", numbered_lines(30));   // present, but never tried
    set_time("EXITINFO.BBS", 0);
    // At equal times EXITINFO.BBS wins by its earlier place in the table. Without DORINFO1.DEF it
    // then fails, and the complete CHAIN.TXT is not used instead.
    set_time("CHAIN.TXT", 0);
    EXPECT_FALSE(dropfile_choose_source());

    auto lines = dorinfo_lines();
    // Eleven lines are one too few, so a DORINFO1.DEF that is present but short is as bad as a
    // missing one.
    lines.pop_back();
    write_lines("DORINFO1.DEF", lines);
    set_time("DORINFO1.DEF", 0);
    EXPECT_FALSE(dropfile_choose_source());
}

// The companion file is looked up without regard to case, like the names in the main search. A
// lookup by exact name would miss it on a case-sensitive file system.
TEST_F(DropRead, ExitinfoFindsDorinfo1InAnyCase)
{
    write("EXITINFO.BBS", exitinfo(476));
    write_lines("dorinfo1.def", dorinfo_lines());
    set_time("EXITINFO.BBS", 0);
    set_time("dorinfo1.def", 0);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_EXITINFO);
}
