// The custom door information file described by CustomFileName and
// CustomFileLine, the name case its names are brought to, and the rules
// applied once the configuration file has been read.
#include "kit/board/cmdline.h"
#include "kit/board/keywords.h"
#include "kit/board/config_file.h"
#include "kit/board/kit_config.h"
#include "kit/board/name_case.h"
#include "kit/odkit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks name_case on its own, then how a caller file laid out by configuration keywords fills
// od_control. A CustomFileName keyword picks the file, each CustomFileLine after it takes the next
// line and stores it by type, and kit_config_end closes the description before the results are
// read. The fixture's describe runs that sequence. Because od_control, the kit's state and the
// environment are shared by the whole process, tests that try several descriptions call reset
// between them.
TEST(NameCase, Table)
{
    // A letter is raised at the start or after a blank, tab, hyphen, dot or comma, and lowered
    // elsewhere. An apostrophe does not start a word, so O'NEIL gives O'neil, and neither do bytes
    // above 127: the Y behind \xC1\xF5 becomes y.
    struct Case { const char *in, *out; } cases[] = {
        {"JOHN SMITH", "John Smith"},
        {"ANNE-MARIE O'NEIL", "Anne-Marie O'neil"},
        {"a.b,c\td", "A.B,C\tD"},
        {"mcDONALD", "Mcdonald"},
        {"  lead", "  Lead"},
        {"\xD5\xC5 san", "\xD5\xC5 San"},     // GB2312 bytes pass unchanged
        {"x\xC1\xF5Y", "X\xC1\xF5y"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // name_case works in place, and string literals must not be written to.
        char buf[64];
        strcpy(buf, c.in);
        name_case(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

class CustomFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(start_dir_, sizeof start_dir_), nullptr);
        // Process id and test name keep test programs running at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() /
               ("custom_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // RA, QUICK, PCB and BBS name directories that are searched and TASK overrides the node,
        // so values from the surrounding shell would change the results.
        for (const char *v : {"RA", "QUICK", "PCB", "BBS", "TASK"}) unsetenv(v);
        cmdline_state = CmdLineState{};
        reset();
    }
    // A fresh start of the configuration, in the same directory.
    void reset()
    {
        // The order matters: the earlier configuration is closed first, then od_control is zeroed,
        // and only then does the opening put in its starting values, which a later wipe would
        // erase.
        kit_config_end();
        od_control = tODControl{};
        kit_config_begin();
    }
    void TearDown() override
    {
        kit_config_end();
        EXPECT_EQ(chdir(start_dir_), 0);
        fs::remove_all(dir_);
        for (const char *v : {"RA", "QUICK", "PCB", "BBS", "TASK"}) unsetenv(v);
    }
    void write(const fs::path &path, const std::string &text)
    {
        // Lets a test write straight into a subdirectory such as info without making it first.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Runs a description: CustomFileName name, then one CustomFileLine per
    // type, then the end of the configuration file.
    void describe(const char *name, const std::vector<const char *> &types)
    {
        // The file has to be named before its lines, since a CustomFileLine without a file in
        // force does nothing. Keywords are given in capitals, the form in which the reader hands
        // them on.
        kit_config_keyword("CUSTOMFILENAME", name);
        for (const char *t : types) kit_config_keyword("CUSTOMFILELINE", t);
        kit_config_end();
    }
    fs::path dir_;
    char start_dir_[PATH_MAX];
};

TEST_F(CustomFile, SampleDescription)
{
    write(dir_ / "CALLINFO.TXT", "JOHN SMITH\r\nnot needed\r\n2\r\n19200\r\n45\r\nY\r\n");
    describe("CALLINFO.TXT",
             {"UserName", "Ignore", "ComPort", "ModemBPS", "MinutesLeft", "ANSI"});
    EXPECT_TRUE(kit_config_custom_file());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_CUSTOM);
    EXPECT_STREQ(od_control.user_name, "John Smith");
    // The file counts COM ports from 1 and od_control.port from 0, so the line "2" gives 1.
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.baud, 19200u);
    EXPECT_EQ(od_control.user_timelimit, 45);
    EXPECT_TRUE(od_control.user_ansi);
    // Values the description does not touch keep those set at the opening.
    EXPECT_STREQ(od_control.user_location, "Unknown Location");
    EXPECT_EQ(od_control.user_security, 1);
    EXPECT_EQ(od_control.user_screen_length, 23);
    EXPECT_EQ(od_control.user_attribute, 6);
    EXPECT_TRUE(od_control.od_page_pausing);
    EXPECT_EQ(od_control.od_page_len, 15);
}

TEST_F(CustomFile, ShortFileKeepsOpeningValuesAndZeroMinutesBecomeSixty)
{
    write(dir_ / "CALLER.DAT", "bob\n");
    // Four types meet a file of one line: the last three find nothing to read and must leave their
    // fields alone.
    describe("CALLER.DAT", {"UserName", "Security", "ModemBPS", "City"});
    EXPECT_STREQ(od_control.user_name, "Bob");
    EXPECT_EQ(od_control.user_security, 1);
    EXPECT_STREQ(od_control.user_location, "Unknown Location");
    EXPECT_EQ(od_control.user_timelimit, 60);
    EXPECT_EQ(od_control.baud, 0u);   // no ModemBPS line: a local call
}

TEST_F(CustomFile, ComPortZeroMakesTheCallLocal)
{
    write(dir_ / "CALLER.DAT", "0\n38400\n");
    describe("CALLER.DAT", {"ComPort", "ModemBPS"});
    // 0 less one gives -1, which means no port, and the rate of 38400 on the next line is
    // overruled.
    EXPECT_EQ(od_control.port, -1);
    EXPECT_EQ(od_control.baud, 0u);
}

TEST_F(CustomFile, TimeLinesAddUp)
{
    // Parts divided by colons are read from the largest unit down, and what is left below a minute
    // is dropped. SecondsLeft "1:30:45" is 5445 seconds, so 90 minutes, and "1:59" is 119 seconds,
    // so 1. MinutesLeft "1:30" means 1 hour 30, and HoursLeft "2:45" counts only its 2 hours.
    // Several lines add up: 60 + 30 + 10 = 100.
    struct Case {
        std::vector<std::pair<const char *, const char *>> lines;   // type, line
        int16_t minutes;
    } cases[] = {
        {{{"SecondsLeft", "1:30:45"}}, 90},
        {{{"SecondsLeft", "150"}}, 2},
        {{{"SecondsLeft", "1:59"}}, 1},
        {{{"MinutesLeft", "45"}}, 45},
        {{{"MinutesLeft", "1:30"}}, 90},
        {{{"MinutesLeft", "1:30:59"}}, 90},
        {{{"HoursLeft", "2:45"}}, 120},
        {{{"HoursLeft", "1"}, {"MinutesLeft", "30"}, {"SecondsLeft", "600"}}, 100},
        {{{"MinutesLeft", "none"}}, 60},   // 0 minutes: made into 60
    };
    for (const Case &c : cases) {
        // Needed for each case, because times add up and a file already in force would keep the
        // next one from being used.
        reset();
        std::string text;
        std::vector<const char *> types;
        // File text and type list grow from the same pairs, so the line and the type at each place
        // belong together.
        for (auto &[type, line] : c.lines) {
            text += std::string(line) + "\n";
            types.push_back(type);
        }
        write(dir_ / "TIME.DAT", text);
        describe("TIME.DAT", types);
        EXPECT_EQ(od_control.user_timelimit, c.minutes) << c.lines[0].second;
    }
}

TEST_F(CustomFile, NamesCasedJoinedAndCut)
{
    write(dir_ / "NAMES.DAT",
          "john\no'hara-smith\nJANE DOE\nSYSOP\nFIRST\nthe DRAGON board \nbig city\n");
    describe("NAMES.DAT", {"UserFirstName", "UserLastName", "Alias", "SysopFirstName",
                           "SysopLastName", "SystemName", "City"});
    // A last name is joined to the first with one blank, and both parts are cased.
    EXPECT_STREQ(od_control.user_name, "John O'hara-Smith");
    EXPECT_STREQ(od_control.user_handle, "Jane Doe");
    EXPECT_STREQ(od_control.sysop_name, "Sysop First");
    EXPECT_STREQ(od_control.system_name, "the DRAGON board ");   // as written
    EXPECT_STREQ(od_control.user_location, "Big City");
}

TEST_F(CustomFile, LongNamesCutToTheirFields)
{
    std::string first(40, 'a'), last(40, 'b');
    write(dir_ / "LONG.DAT", first + "\n" + last + "\n" + first + "\n" + last + "\n");
    describe("LONG.DAT", {"UserName", "UserLastName", "SysopName", "SysopLastName"});
    // The 40 letters are cut to 34 so that the joining blank still fits as character 35, which
    // leaves no room for the last name.
    EXPECT_EQ(std::string(od_control.user_name), "A" + std::string(33, 'a') + " ");
    // The same rule with a longer field: 38 letters and the blank make 39 characters.
    EXPECT_EQ(std::string(od_control.sysop_name),
              "A" + std::string(37, 'a') + " ");
}

TEST_F(CustomFile, UnknownTypeConsumesItsLine)
{
    write(dir_ / "C.DAT", "skipped\nalice\n");
    describe("C.DAT", {"Birthday", "UserName"});
    // If the unknown type did not use up its line, the name would come out as "Skipped".
    EXPECT_STREQ(od_control.user_name, "Alice");
}

TEST_F(CustomFile, OverLongLineRestPassedOver)
{
    std::string line(300, 'x');
    write(dir_ / "C.DAT", line + "\nsecond\n");
    describe("C.DAT", {"Alias", "UserName"});
    // The rest of the 300 characters must not count as a line of its own, or UserName would
    // receive x's.
    EXPECT_STREQ(od_control.user_name, "Second");
}

TEST_F(CustomFile, SwitchesAndNumbers)
{
    write(dir_ / "C.DAT", "yes\nNo\nTrue\n50\nn\n250\n3\n1\nY\n");
    // reset leaves the rate at 0, so without this the check of baud at the end would prove
    // nothing.
    od_control.baud = 2400;
    describe("C.DAT", {"AVATAR", "ANSI", "RIP", "ScreenLength", "ScreenClearing",
                       "Security", "FossilPort", "LocalMode", "PagePausing"});
    EXPECT_TRUE(od_control.user_avatar);
    EXPECT_FALSE(od_control.user_ansi);
    EXPECT_TRUE(od_control.user_rip);
    EXPECT_EQ(od_control.user_screen_length, 50);
    // The "n" for ScreenClearing takes bit 2 out of the opening value 6, leaving 4.
    EXPECT_EQ(od_control.user_attribute, 6 & ~2);
    EXPECT_EQ(od_control.user_security, 250);
    // FossilPort is stored as written, unlike ComPort, which is lowered by one.
    EXPECT_EQ(od_control.port, 3);
    EXPECT_EQ(od_control.baud, 0u);   // LocalMode line answered yes
}

TEST_F(CustomFile, NodeLineAgainstTask)
{
    write(dir_ / "C.DAT", "3\n");
    describe("C.DAT", {"Node"});
    kit_config_settle_node();
    EXPECT_EQ(od_control.od_node, 3);
    setenv("TASK", "5", 1);
    // Settling again reads the environment anew, and TASK now wins over the 3 from the file.
    kit_config_settle_node();
    EXPECT_EQ(od_control.od_node, 5);
}

TEST_F(CustomFile, SearchOrder)
{
    // info_path first, then the current directory, then RA, QUICK, PCB, BBS.
    write(dir_ / "info" / "C.DAT", "from info\n");
    write(dir_ / "C.DAT", "from current\n");
    write(dir_ / "ra" / "C.DAT", "from ra\n");
    write(dir_ / "bbs" / "c.dat", "from bbs\n");
    fs::create_directories(dir_ / "quick" / "C.DAT");   // a directory, not a file

    // Each case takes away the place that won before it, so the next in the order shows. The cases
    // cannot be reordered: C.DAT in the current directory is deleted by the third and not written
    // again.
    struct Case { bool info, current, ra; const char *expected; } cases[] = {
        {true, true, true, "From Info"},
        {false, true, true, "From Current"},
        {false, false, true, "From Ra"},
        {false, false, false, "From Bbs"},   // found without regard to case
    };
    for (const Case &c : cases) {
        reset();
        // reset has emptied info_path, so the cases without info need no else branch here.
        if (c.info) strcpy(od_control.info_path, "info\\");
        if (!c.current) fs::remove(dir_ / "C.DAT");
        // The environment survives reset, so RA must be removed explicitly once a case no longer
        // wants it.
        if (c.ra) setenv("RA", (dir_ / "ra").c_str(), 1); else unsetenv("RA");
        setenv("QUICK", (dir_ / "quick").c_str(), 1);
        setenv("BBS", (dir_ / "bbs").c_str(), 1);
        describe("C.DAT", {"UserName"});
        EXPECT_STREQ(od_control.user_name, c.expected);
    }
}

TEST_F(CustomFile, NotFoundOrNotUsed)
{
    write(dir_ / "C.DAT", "first\n");
    write(dir_ / "D.DAT", "second\n");
    struct Case {
        bool local;
        std::vector<const char *> names;   // CustomFileName lines in order
        bool in_force;
        const char *user_name;
    } cases[] = {
        {false, {"MISSING.DAT"}, false, ""},            // not found: the lines do nothing
        {true, {"C.DAT"}, false, ""},                   // local mode already requested
        {false, {"C.DAT", "D.DAT"}, true, "First"},     // only the first file counts
        {false, {"MISSING.DAT", "D.DAT"}, true, "Second"},
        {false, {""}, false, ""},
    };
    for (const Case &c : cases) {
        reset();
        // Has to follow reset, which zeroes od_control, and come before the file name, which is
        // ignored in local mode.
        od_control.od_force_local = c.local;
        // A name that is not found leaves the way open for the next one, while a name that is
        // found shuts out those after it.
        for (const char *name : c.names) kit_config_keyword("CUSTOMFILENAME", name);
        kit_config_keyword("CUSTOMFILELINE", "UserName");
        kit_config_end();
        EXPECT_EQ(kit_config_custom_file(), c.in_force) << c.names[0];
        EXPECT_STREQ(od_control.user_name, c.user_name) << c.names[0];
    }
}

TEST_F(CustomFile, HeldBackNamesReplaceTheFilesNames)
{
    write(dir_ / "C.DAT", "file sysop\nFile Board\n");
    kit_config_keyword("SYSOPNAME", "Config Sysop");
    kit_config_keyword("SYSTEMNAME", "Config Board");
    describe("C.DAT", {"SysopName", "SystemName"});
    // The configured name came first but is only held back, so up to this point the file's name
    // stands.
    EXPECT_STREQ(od_control.sysop_name, "File Sysop");
    kit_config_defaults();
    // Only this step puts the configured names over those from the file; applied before the file's
    // lines were read, they would be overwritten.
    kit_config_apply_held_back();
    EXPECT_STREQ(od_control.sysop_name, "Config Sysop");
    EXPECT_STREQ(od_control.system_name, "Config Board");
}

TEST_F(CustomFile, ThroughTheConfigurationFile)
{
    write(dir_ / "CALLINFO.TXT", "LI SI\n3\n2400\n1:30:45\n");
    write(dir_ / "door.cfg",
          "; custom caller file\n"
          "customfilename  CALLINFO.TXT\n"
          "CustomFileLine  UserName\n"
          "CUSTOMFILELINE\tComPort\n"
          "  CustomFileLine ModemBPS   ; the rate\n"
          "CustomFileLine  SecondsLeft\n"
          "ChatSysopColour bright yellow on red\n"
          "Node 3\n");
    // Connects the reader to the kit's keyword handling, so the lines of door.cfg take the place
    // of the direct kit_config_keyword calls made elsewhere.
    od_control.od_config_file = ODConfigInit;
    config_file_read();
    // Reading the file does not close the configuration here, so the test does it before looking
    // at the results.
    kit_config_end();
    EXPECT_TRUE(kit_config_custom_file());
    EXPECT_STREQ(od_control.user_name, "Li Si");
    EXPECT_EQ(od_control.port, 2);
    EXPECT_EQ(od_control.baud, 2400u);
    EXPECT_EQ(od_control.user_timelimit, 90);
    // A text attribute holds the background in the high four bits and the foreground in the low
    // four: red is 4 and bright yellow is E.
    EXPECT_EQ(od_control.od_chat_color1, 0x4E);
    kit_config_settle_node();
    EXPECT_EQ(od_control.od_node, 3);
}

}  // namespace
