// The kit's configuration keywords: value rules, colour descriptions, paging
// hours by weekday, node number, line overrides, defaults and the held-back
// settings.
#include "kit/board/cmdline.h"
#include "kit/board/keywords.h"
#include "kit/board/kit_values.h"
#include "kit/board/paging_hours.h"
#include "kit/board/config_file.h"
#include "kit/board/kit_config.h"
#include "kit/line/clock.h"
#include "kit/odkit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Local noon on a day of January 2024: the 7th is a Sunday, the 8th a Monday.
time_t day_of_jan_2024(int mday)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are January 2024. Noon keeps the
    // weekday clear of midnight, and tm_isdst of -1 leaves daylight saving for mktime to settle.
    struct tm t = {};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = mday;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

// fixed_clock takes no argument, so the time it reports has to live here. start() writes it before
// handing fixed_clock to the kit.
time_t clock_value;
time_t fixed_clock(void) { return clock_value; }

// Runs the kit's configuration code on its global state. start() stands for the beginning of a
// call, and tests that loop over cases call it again wherever a value left by the previous case
// would spoil the next.
class Keywords : public ::testing::Test {
protected:
    void SetUp() override { start(8); }   // a Monday
    void TearDown() override
    {
        // The environment belongs to the whole process: the last case of NodeNumber leaves TASK at
        // 4, which would otherwise outrank the node settings in later tests.
        unsetenv("TASK");
        clock_set_for_test(nullptr, nullptr);
    }
    // A fresh start of the call with the clock on the given January day.
    void start(int mday)
    {
        // The order matters: both globals are emptied first, then the clock is fixed, and
        // kit_config_begin runs last on that state. Whatever a test wants in od_control or
        // cmdline_state must therefore be set after start(), or it is wiped.
        od_control = tODControl{};
        cmdline_state = CmdLineState{};
        clock_value = day_of_jan_2024(mday);
        clock_set_for_test(nullptr, fixed_clock);
        kit_config_begin();
    }
    // For keywords the kit must recognise. A refusal is reported with the keyword but does not end
    // the test; names that should be refused go to kit_config_keyword directly.
    void kw(const char *keyword, const char *value)
    {
        EXPECT_TRUE(kit_config_keyword(keyword, value)) << keyword;
    }
};

TEST(ValueRules, Number)
{
    // The first run of digits counts and the rest is ignored: "abc12x7" gives 12, not 127 or 7. A
    // minus sign is skipped like other text, so "-300" is 300. No digits give 0, and a number
    // beyond 32 bits stops at 0xFFFFFFFF instead of wrapping.
    struct Case { const char *text; uint32_t expected; } cases[] = {
        {"42", 42}, {"  42  ", 42}, {"abc12x7", 12}, {"-300", 300},
        {"", 0}, {"none", 0}, {"115200", 115200},
        {"99999999999", 0xFFFFFFFFu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kit_value_number(c.text), c.expected) << c.text;
}

TEST(ValueRules, Hexadecimal)
{
    // Text before the first hexadecimal digit is skipped, and the number ends at the first
    // character that is none: in "port 2E8" no letter of "port" is a digit, and the h of "2f8h"
    // ends the value.
    struct Case { const char *text; bool found; uint16_t expected; } cases[] = {
        {"3F8", true, 0x3F8}, {"  2f8h", true, 0x2F8}, {"port 2E8", true, 0x2E8},
        {"xyz", false, 0}, {"", false, 0},
    };
    for (const Case &c : cases) {
        // A marker no case expects as a result. It must still be there when no digit was found,
        // which is what lets a caller keep its earlier value.
        uint16_t value = 0xBEEF;
        EXPECT_EQ(kit_value_hex(c.text, &value), c.found) << c.text;
        EXPECT_EQ(value, c.found ? c.expected : 0xBEEF) << c.text;
    }
}

TEST(ValueRules, YesNo)
{
    struct Case { const char *text; bool yes; } cases[] = {
        {"Yes", true}, {"  true", true}, {"1", true}, {"G", true}, {"g", true},
        {"No", false}, {"0", false}, {"", false}, {"   ", false}, {"false", false},
    };
    for (const Case &c : cases) EXPECT_EQ(kit_value_yes(c.text), c.yes) << c.text;
}

TEST(ValueRules, TimeLists)
{
    // Up to three numbers are read, and one separator after a number is taken along. "9.5,3;7"
    // yields 9, 5 and 3 and stops before ";7". In "12::30" the first colon is consumed and the
    // second ends the list, leaving ":30". A blank ends the list too, so "09:30 17:00" leaves "
    // 17:00" for a second call to read the closing time.
    struct Case {
        const char *text;
        int count;
        uint32_t n0, n1, n2;
        const char *rest;
    } cases[] = {
        {"09:30 17:00", 2, 9, 30, 0, " 17:00"},
        {"  1:30:45", 3, 1, 30, 45, ""},
        {"150", 1, 150, 0, 0, ""},
        {"9.5,3;7", 3, 9, 5, 3, ";7"},
        {"12::30", 1, 12, 0, 0, ":30"},
        {"abc", 0, 0, 0, 0, "abc"},
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        // The call moves p past what it consumed, so the text left over is checked as well as the
        // numbers.
        const char *p = c.text;
        TimeList t = kit_time_list(&p);
        EXPECT_EQ(t.count, c.count) << c.text;
        EXPECT_EQ(t.number[0], c.n0) << c.text;
        EXPECT_EQ(t.number[1], c.n1) << c.text;
        EXPECT_EQ(t.number[2], c.n2) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
    }
}

TEST(ColourConfig, Descriptions)
{
    // The low four bits are the foreground with 8 for bright, the next three the background, and
    // 0x80 flashes. "BRIGHT WHITE ON BLUE" is 7 + 8 + 0x10 = 0x1F. In "blue on green on red" red
    // replaces green rather than being merged with it: 0x41, not 0x61. Text with no known word
    // gives 0x07, and so does "BRIGHTWHITE", since words are matched whole.
    struct Case { const char *text; uint8_t attribute; } cases[] = {
        {"BRIGHT WHITE ON BLUE", 0x1F},
        {"bright yellow on red", 0x4E},
        {"yellow", 0x06},
        {"Brown", 0x06},
        {"grey on brown", 0x67},
        {"flashing\tred", 0x84},
        {"blue on green on red", 0x41},   // every further colour sets the background
        {"black", 0x00},
        {"", 0x07},
        {"purple haze", 0x07},
        {"BRIGHTWHITE", 0x07},
    };
    for (const Case &c : cases)
        EXPECT_EQ(od_color_config(c.text), c.attribute) << c.text;
}

TEST_F(Keywords, ColourKeywordsAndZeroDefaults)
{
    kw("CHATSYSOPCOLOUR", "bright yellow on red");
    kw("CHATUSERCOLOUR", "black");           // comes out 0: default
    kw("POPUPMENUHIGHKEYCOLOUR", "cyan");
    // Fills the colours that are still 0. Cyan (0x03) survives, while black cannot be told from a
    // colour that was not set and becomes 0x0F.
    kit_config_defaults();
    EXPECT_EQ(od_control.od_chat_color1, 0x4E);
    EXPECT_EQ(od_control.od_chat_color2, 0x0F);
    EXPECT_EQ(od_control.od_menu_highkey_col, 0x03);
    EXPECT_EQ(od_control.od_continue_col, 0x0F);
    EXPECT_EQ(od_control.od_list_comment_col, 0x03);
    EXPECT_EQ(od_control.od_menu_title_col, 0x74);
    EXPECT_EQ(od_control.od_menu_key_col, 0x7F);
}

TEST_F(Keywords, PresenceOnlyKeywordsIgnoreTheirValue)
{
    // Each row points at the flag its keyword must raise, so a keyword wired to the wrong field
    // shows up here.
    struct Case { const char *keyword; bool *flag; } cases[] = {
        {"DISABLELOGGING", &od_control.od_logfile_disable},
        {"LOCALMODE", &od_control.od_force_local},
        {"NOFOSSIL", &od_control.od_no_fossil},
        {"NOFIFO", &od_control.od_com_no_fifo},
        {"SWAPPINGDISABLE", &od_control.od_swapping_disable},
        {"SWAPPINGNOEMS", &od_control.od_swapping_noems},
    };
    for (const Case &c : cases) {
        *c.flag = false;
        // "No" is the telling value: a keyword read as a yes/no word would leave the flag false.
        kw(c.keyword, "No");
        EXPECT_TRUE(*c.flag) << c.keyword;
    }
    // Checked for being recognised; no setting is expected to change.
    EXPECT_TRUE(kit_config_keyword("NODTRDISABLE", "whatever"));
}

// The two of the line and the console take a yes/no word and leave the safe
// side only for a yes: no sysop's terminal, DCD watched.  SysopConsole on
// the command line stands whatever door.cfg says.
TEST_F(Keywords, SysopConsoleAndNoCarrierDetectTakeAYesOnly)
{
    const struct {
        const char *value;
        bool yes;
    } cases[] = {{"Yes", true}, {" yes", true}, {"1", true}, {"No", false}, {"", false}, {"off", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        // Without a fresh start the "Yes" of an earlier row would still be in force and the two
        // checks of the starting state would fail.
        start(8);
        EXPECT_FALSE(kit_config_sysop_console());
        EXPECT_TRUE(kit_config_carrier_detect());
        kw("SYSOPCONSOLE", c.value);
        kw("NoCarrierDetect", c.value);
        EXPECT_EQ(kit_config_sysop_console(), c.yes);
        EXPECT_EQ(kit_config_carrier_detect(), !c.yes);
    }
    start(8);
    // Set after start(), which clears cmdline_state. The keyword's "No" must then not take the
    // console away again.
    cmdline_state.sysop_console = true;
    kw("SysopConsole", "No");
    EXPECT_TRUE(kit_config_sysop_console());
}

TEST_F(Keywords, MatchedWithoutRegardToCaseUnknownOnesRefused)
{
    EXPECT_TRUE(kit_config_keyword("fifotriggersize", "8"));
    EXPECT_TRUE(kit_config_keyword("FIFOTRIGGERSIZE", "14"));
    EXPECT_EQ(od_control.od_com_fifo_trigger, 14);
    EXPECT_FALSE(kit_config_keyword("JAMNAME", "C:\\JAM"));
    // A name that merely begins with a keyword is refused, so the whole word has to match.
    EXPECT_FALSE(kit_config_keyword("NODE1", "2"));
    EXPECT_FALSE(kit_config_keyword("", ""));
}

TEST_F(Keywords, NumbersInTheirFieldWidths)
{
    kw("LOCKEDBPS", "115200");
    EXPECT_EQ(kit_settings.locked_bps, 115200u);
    // The field holds 0 to 255. Cut to its low 8 bits, 300 would become 44 seconds; clamping gives
    // 255.
    kw("PAGEDURATION", "300");           // 8 bits: clamped
    kw("MAXIMUMDOORTIME", "30 minutes");
    kw("RECEIVEBUFFER", "1024");
    // A 0 counts as not set, so the default of 3072 takes its place, while the 1024 given for the
    // receive buffer stays.
    kw("TRANSMITBUFFER", "0");
    kit_config_defaults();
    kit_config_apply_held_back();
    EXPECT_EQ(od_control.od_page_len, 255);
    EXPECT_EQ(od_control.od_maxtime, 30);
    EXPECT_EQ(od_control.od_com_rx_buf, 1024);
    EXPECT_EQ(od_control.od_com_tx_buf, 3072);
}

TEST_F(Keywords, InactivityTimeout)
{
    // Values from 1 to 32767 are kept; 0, a text without digits and anything from 32768 up fall
    // back to 200. "-300" passes as 300 because the number rule skips the sign.
    struct Case { const char *value; uint16_t expected; } cases[] = {
        {"0", 200}, {"40000", 200}, {"32768", 200}, {"32767", 32767},
        {"-300", 300}, {"none", 200},
    };
    for (const Case &c : cases) {
        start(8);
        kw("INACTIVITYTIMEOUT", c.value);
        kit_config_defaults();
        kit_config_apply_held_back();
        EXPECT_EQ(od_control.od_inactivity, c.expected) << c.value;
    }
}

TEST_F(Keywords, FifoTriggerLevels)
{
    // The control byte is that of a 16550 UART: bit 0 turns the FIFO on and the top two bits
    // choose the trigger, 00 for 1, 01 for 4, 10 for 8 and 11 for 14. Level 8 is thus 0x80 + 0x01
    // = 0x81. Other sizes become 4. The row with 270 guards the clamp: wrapped to 8 bits it would
    // be 14, a valid level, and pass unnoticed.
    struct Case { const char *value; uint8_t level; uint8_t control; } cases[] = {
        {"1", 1, 0x01}, {"4", 4, 0x41}, {"8", 8, 0x81}, {"14", 14, 0xC1},
        {"6", 4, 0x41}, {"0", 4, 0x41}, {"270", 4, 0x41},   // 270 clamps to 255
    };
    for (const Case &c : cases) {
        start(8);
        kw("FIFOTRIGGERSIZE", c.value);
        kit_config_defaults();
        EXPECT_EQ(od_control.od_com_fifo_trigger, c.level) << c.value;
        EXPECT_EQ(kit_config_fifo_control(), c.control) << c.value;
    }
    // The trigger level of the last case is still set; NOFIFO has to win over it and give a
    // control byte of 0.
    kw("NOFIFO", "");
    EXPECT_EQ(kit_config_fifo_control(), 0);
}

TEST_F(Keywords, PortIrqOnlyOneToFourteen)
{
    // Stands for an IRQ set earlier. The refused values 15 and 0 must leave it alone rather than
    // clear it.
    od_control.od_com_irq = 4;
    kw("PORTIRQ", "15");
    EXPECT_EQ(od_control.od_com_irq, 4);
    kw("PORTIRQ", "0");
    EXPECT_EQ(od_control.od_com_irq, 4);
    kw("PORTIRQ", "7");
    EXPECT_EQ(od_control.od_com_irq, 7);
    // -IRQ 15 from the command line is dropped before the line opens.
    od_control.od_com_irq = 15;
    kit_config_defaults();
    EXPECT_EQ(od_control.od_com_irq, 0);
}

TEST_F(Keywords, PortAddressWithoutDigitsKeepsTheAddress)
{
    od_control.od_com_address = 0x2F8;   // from -ADDRESS
    // No hexadecimal digit is found here, so the address already in place is kept instead of being
    // overwritten with 0.
    kw("PORTADDRESS", "--");
    EXPECT_EQ(od_control.od_com_address, 0x2F8);
    kw("PORTADDRESS", "3e8");
    EXPECT_EQ(od_control.od_com_address, 0x3E8);
}

TEST_F(Keywords, TextsCutToTheirFields)
{
    // Longer than the largest of these fields, so each text is cut. The lengths expected below
    // leave out the terminating zero.
    std::string long_text(120, 'x');
    kw("BBSDIR", long_text.c_str());
    kw("LOGFILENAME", long_text.c_str());
    kw("SWAPPINGDIR", long_text.c_str());
    kw("DISABLEDTR", long_text.c_str());
    kw("SYSOPNAME", long_text.c_str());
    // The trailing blank is part of the value and must survive.
    kw("SYSTEMNAME", "My Board ");
    kw("PERSONALITY", long_text.c_str());
    EXPECT_EQ(strlen(od_control.info_path), 59u);
    EXPECT_EQ(strlen(od_control.od_logfile_name), 79u);
    EXPECT_EQ(strlen(od_control.od_swapping_path), 79u);
    EXPECT_EQ(strlen(od_control.od_disable_dtr), 39u);
    EXPECT_EQ(strlen(kit_settings.personality), 32u);
    ASSERT_NE(kit_config_sysop_name(), nullptr);
    EXPECT_EQ(strlen(kit_config_sysop_name()), 39u);
    EXPECT_STREQ(kit_config_system_name(), "My Board ");
}

TEST_F(Keywords, SysopAndSystemNamesHeldBack)
{
    EXPECT_EQ(kit_config_sysop_name(), nullptr);
    kw("SYSOPNAME", "Wang Wu");
    kw("SYSTEMNAME", "Dragon BBS");
    // The drop file is read in between and brings its own names.
    strcpy(od_control.sysop_name, "Board Sysop");
    strcpy(od_control.system_name, "Board Name");
    kit_config_defaults();
    // Has to come after the drop file's names are in place, because the last writer wins: applied
    // earlier, the sysop's keywords would be overwritten by the board's names.
    kit_config_apply_held_back();
    EXPECT_STREQ(od_control.sysop_name, "Wang Wu");
    EXPECT_STREQ(od_control.system_name, "Dragon BBS");
}

TEST_F(Keywords, DoorDirTrailingBackslash)
{
    // One trailing backslash is dropped, and just one: two become one. The roots "C:\" and "\"
    // keep theirs, since under DOS "C:" alone means the current directory of that drive and an
    // empty text names no directory.
    struct Case { const char *value; const char *stored; } cases[] = {
        {"C:\\DOORS\\LEVEL\\", "C:\\DOORS\\LEVEL"},
        {"C:\\DOORS\\LEVEL", "C:\\DOORS\\LEVEL"},
        {"C:\\", "C:\\"},
        {"\\", "\\"},
        {"DOORS\\\\", "DOORS\\"},
    };
    for (const Case &c : cases) {
        kw("DOORDIR", c.value);
        EXPECT_STREQ(kit_settings.door_dir, c.stored) << c.value;
    }
}

TEST_F(Keywords, DoorDirAppliedLastAndStartDirRemembered)
{
    namespace fs = std::filesystem;
    // The working directory is shared by the whole process. It is kept both to check the
    // remembered start directory and to go back there before the second half.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    fs::path dir = fs::temp_directory_path() / ("doordir_" + std::to_string(getpid()));
    fs::create_directories(dir / "LEVEL");
    // A DOS path with a drive letter and a trailing backslash.
    std::string value = "C:" + dir.string() + "/LEVEL\\";
    // The value now has DOS form throughout, like C:\tmp\doordir_123\LEVEL\, so the change of
    // directory works only if drive letter and backslashes are translated.
    for (char &ch : value) if (ch == '/') ch = '\\';
    kw("DOORDIR", value.c_str());

    EXPECT_EQ(kit_config_start_dir(), nullptr);
    kit_config_defaults();
    kit_config_apply_held_back();
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    // getcwd reports the path with symbolic links resolved, so the expected path must be made
    // canonical too; the temporary directory may itself lie behind a link.
    EXPECT_EQ(fs::path(now), fs::canonical(dir / "LEVEL"));
    ASSERT_NE(kit_config_start_dir(), nullptr);
    EXPECT_STREQ(kit_config_start_dir(), before);

    // A directory that does not exist leaves the door where it is.
    ASSERT_EQ(chdir(before), 0);
    // Drops the DOORDIR and start directory of the first half, so that the null expected at the
    // end speaks for the failed change alone.
    start(8);
    kw("DOORDIR", "C:\\NO\\SUCH\\DIR\\");
    kit_config_apply_held_back();
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, before);
    EXPECT_EQ(kit_config_start_dir(), nullptr);
    fs::remove_all(dir);
}

TEST_F(Keywords, PagingHoursOnlyForToday)
{
    // Hours are kept as minutes since midnight: 09:30 is 9 * 60 + 30 = 570 and 17:00 is 1020.
    // Monday's line read on a Tuesday leaves the default 480 to 1320. "7 19" has hours without
    // minutes, giving 420 and 1140. An empty value sets 0 and 0 rather than keeping the default,
    // and 22:00 to 02:00 is stored with its start after its end.
    struct Case {
        int mday;   // 7 Sunday, 8 Monday, 9 Tuesday
        const char *keyword;
        const char *value;
        int16_t start, end;
    } cases[] = {
        {8, "MONDAYPAGINGHOURS", "09:30 17:00", 570, 1020},
        {9, "MONDAYPAGINGHOURS", "09:30 17:00", 480, 1320},
        {7, "SUNDAYPAGINGHOURS", "22:00 02:00", 1320, 120},
        {9, "TUESDAYPAGINGHOURS", "", 0, 0},
        {9, "TUESDAYPAGINGHOURS", "7 19", 420, 1140},
    };
    for (const Case &c : cases) {
        start(c.mday);
        kw(c.keyword, c.value);
        kit_config_defaults();
        EXPECT_EQ(od_control.od_pagestartmin, 480);   // held back until here
        kit_config_apply_held_back();
        EXPECT_EQ(od_control.od_pagestartmin, c.start) << c.keyword << c.mday;
        EXPECT_EQ(od_control.od_pageendmin, c.end) << c.keyword << c.mday;
    }
}

TEST_F(Keywords, LaterPagingLineForTodayWins)
{
    // SetUp has put the clock on a Monday. Tuesday's line in between must neither apply nor stop
    // the second Monday line from replacing the first: 10 * 60 = 600 and 12 * 60 = 720.
    kw("MONDAYPAGINGHOURS", "09:30 17:00");
    kw("TUESDAYPAGINGHOURS", "01:00 02:00");
    kw("MONDAYPAGINGHOURS", "10:00 12:00");
    kit_config_apply_held_back();
    EXPECT_EQ(od_control.od_pagestartmin, 600);
    EXPECT_EQ(od_control.od_pageendmin, 720);
}

TEST(PagingAllowed, RangesAndPastMidnight)
{
    // The start minute is included and the end minute is not: 1319 is allowed, 1320 refused. When
    // the start lies after the end the range runs past midnight, so with 1320 to 120 minute 0 is
    // allowed, while 600 is neither from 1320 on nor before 120.
    struct Case { int16_t start, end; int minute; bool allowed; } cases[] = {
        {480, 1320, 480, true}, {480, 1320, 1319, true}, {480, 1320, 1320, false},
        {480, 1320, 479, false},
        {1320, 120, 1320, true}, {1320, 120, 0, true}, {1320, 120, 119, true},
        {1320, 120, 120, false}, {1320, 120, 600, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kit_paging_allowed(c.minute, c.start, c.end), c.allowed)
            << c.start << "-" << c.end << " at " << c.minute;
    }
}

TEST_F(Keywords, NodeNumber)
{
    // Order of precedence: the TASK variable, then the Node keyword, then -N, and 1 when none is
    // given. With 5, 3 and 7 all present the node is 5.
    struct Case {
        const char *task;   // null: not set
        const char *node_keyword;
        int16_t minus_n;
        int16_t expected;
    } cases[] = {
        {nullptr, nullptr, 0, 1},
        {nullptr, nullptr, 7, 7},
        {nullptr, "3", 7, 3},
        {"5", "3", 7, 5},
        {"4", nullptr, 7, 4},
    };
    for (const Case &c : cases) {
        start(8);
        od_control.od_node = c.minus_n;
        cmdline_state.node = c.minus_n;
        // The unset branch is needed as well, since a TASK set by one case would carry over into
        // the next.
        if (c.task) setenv("TASK", c.task, 1); else unsetenv("TASK");
        if (c.node_keyword) kw("NODE", c.node_keyword);
        kit_config_settle_node();
        EXPECT_EQ(od_control.od_node, c.expected)
            << (c.task ? c.task : "-") << " " << (c.node_keyword ? c.node_keyword : "-");
    }
}

TEST_F(Keywords, ForcedRateAndPort)
{
    // A keyword outranks the command line: with -B 2400 and LOCKEDBPS 38400 the rate is 38400. The
    // two ways of giving port 0 differ: SERIALPORT 0 does force port 0, while -P 0 leaves the drop
    // file's port. LOCKEDBPS 1 also cancels the 2400 of -B, so the file's 19200 stands.
    struct Case {
        bool b_given; uint32_t b;        // -B
        bool p_given; int16_t p;         // -P
        const char *locked_bps;          // keyword, or null
        const char *serial_port;         // keyword, or null
        uint32_t file_baud; int16_t file_port;   // what the drop file said
        uint32_t baud; int16_t port;     // expected
    } cases[] = {
        {true, 2400, true, 1, nullptr, nullptr, 19200, 3, 2400, 1},
        {true, 2400, true, 0, nullptr, nullptr, 19200, 3, 2400, 3},   // -P 0 locks nothing
        {true, 0, false, 0, nullptr, nullptr, 19200, 3, 19200, 3},     // -B 0 locks nothing
        {true, 2400, true, 1, "38400", "0", 19200, 3, 38400, 0},
        {true, 2400, false, 0, "1", nullptr, 19200, 3, 19200, 3},      // 1: not locked
        {false, 0, false, 0, "57600", "2", 0, 3, 0, 3},                // local call: untouched
    };
    // start() cannot be used here: it would empty od_control and call kit_config_begin before the
    // values of -B and -P are in place.
    for (const Case &c : cases) {
        od_control = tODControl{};
        cmdline_state = CmdLineState{};
        cmdline_state.rate_given = c.b_given;
        cmdline_state.port_given = c.p_given;
        od_control.baud = c.b;
        od_control.port = c.p;
        kit_config_begin();
        if (c.locked_bps) kw("LOCKEDBPS", c.locked_bps);
        if (c.serial_port) kw("SERIALPORT", c.serial_port);
        // The drop file writes over the same two fields that held -B and -P, so the forced values
        // must have been kept elsewhere for the overrides below to restore them.
        od_control.baud = c.file_baud;
        od_control.port = c.file_port;
        kit_config_apply_line_overrides();
        EXPECT_EQ(od_control.baud, c.baud);
        EXPECT_EQ(od_control.port, c.port);
    }
}

TEST_F(Keywords, StartUpDefaults)
{
    kit_config_defaults();
    EXPECT_EQ(od_control.od_pagestartmin, 480);
    EXPECT_EQ(od_control.od_pageendmin, 1320);
    EXPECT_EQ(od_control.od_inactivity, 200);
    EXPECT_EQ(od_control.od_page_len, 15);
    EXPECT_STREQ(od_control.od_logfile_name, "DOOR.LOG");
    EXPECT_EQ(od_control.od_com_rx_buf, 256);
    EXPECT_EQ(od_control.od_com_tx_buf, 3072);
    EXPECT_EQ(od_control.od_com_fifo_trigger, 4);

    start(8);
    // A name set before the configuration is read. The keyword must replace it, and the default
    // DOOR.LOG must not replace either.
    strcpy(od_control.od_logfile_name, "ZEVOZIVU.LOG");
    kw("LOGFILENAME", "C:\\RA\\LOGS\\LEVEL.LOG");
    kit_config_defaults();
    EXPECT_STREQ(od_control.od_logfile_name, "C:\\RA\\LOGS\\LEVEL.LOG");
}

TEST_F(Keywords, Personality)
{
    // A known name is matched without regard to case and comes back in capitals. An unknown or
    // empty one gives STANDARD, and so does a known one when od_mps is not set, as in the last
    // row.
    struct Case { bool mps; const char *value; const char *chosen; } cases[] = {
        {true, nullptr, "STANDARD"},
        {true, "RemoteAccess", "REMOTEACCESS"},
        {true, "wildcat", "WILDCAT"},
        {true, "PCBoard", "PCBOARD"},
        {true, "Maximus", "STANDARD"},
        {true, "", "STANDARD"},
        {false, "RemoteAccess", "STANDARD"},
    };
    for (const Case &c : cases) {
        start(8);
        od_control.od_mps = c.mps ? ODMPSEnable : nullptr;
        if (c.value) kw("PERSONALITY", c.value);
        EXPECT_STREQ(kit_config_personality(), c.chosen) << (c.value ? c.value : "-");
    }
}

TEST_F(Keywords, KeywordTablesFilled)
{
    // start() alone must have filled these tables. The checks pin single slots, so a keyword
    // inserted or removed further up a table would shift them and fail here.
    EXPECT_STREQ(od_control.od_cfg_text[0], "Node");
    EXPECT_STREQ(od_control.od_cfg_text[48], "NoDTRDisable");
    EXPECT_STREQ(od_control.od_cfg_lines[24], "RIP");
    EXPECT_STREQ(od_control.od_color_names[11], "FLASHING");
}

TEST_F(Keywords, ThroughTheConfigurationFile)
{
    namespace fs = std::filesystem;
    fs::path cfg = fs::temp_directory_path() / ("kw_" + std::to_string(getpid()) + ".cfg");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // config_file_read opens it. Binary mode writes the CR LF line ends as they stand.
    std::ofstream(cfg, std::ios::binary)
        << "; configuration of the security level door\r\n"
           "Node            1\r\n"
           "bbsdir          C:\\RA\\NODE1\r\n"
           "LOGFILENAME     C:\\RA\\LOGS\\ZEVOZIVU.LOG\r\n"
           "MaximumDoorTime 30\r\n"
           "\tInactivityTimeout\t300   ; five minutes\r\n"
           "Personality     RemoteAccess\r\n"
           "MondayPagingHours 09:30 17:00\r\n"
           "PortAddress=3F8\r\n"                  // joined: nobody's keyword
           "USERS_BBS_Name  C:\\RA\\MSGBASE\\USERS.BBS\r\n";
    // od_config_filename receives a pointer into this string, so the string has to stay alive and
    // unchanged while the configuration is read.
    std::string name = cfg.string();
    od_control.od_config_filename = name.c_str();
    od_control.od_config_file = ODConfigInit;
    od_control.od_mps = ODMPSEnable;
    // The steps follow the order of a real start: keywords are read first, the node is settled,
    // gaps are filled with defaults, and the held-back settings go in last so that the defaults
    // cannot cover them.
    config_file_read();
    kit_config_end();
    kit_config_settle_node();
    kit_config_defaults();
    kit_config_apply_held_back();
    EXPECT_EQ(od_control.od_node, 1);
    EXPECT_STREQ(od_control.info_path, "C:\\RA\\NODE1");
    EXPECT_STREQ(od_control.od_logfile_name, "C:\\RA\\LOGS\\ZEVOZIVU.LOG");
    EXPECT_EQ(od_control.od_maxtime, 30);
    EXPECT_EQ(od_control.od_inactivity, 300);
    EXPECT_STREQ(kit_config_personality(), "REMOTEACCESS");
    EXPECT_EQ(od_control.od_pagestartmin, 570);
    // "PortAddress=3F8" has no blank after the keyword, so the whole of it is taken as one unknown
    // word and the address stays 0.
    EXPECT_EQ(od_control.od_com_address, 0);
    fs::remove(cfg);
}

}  // namespace
