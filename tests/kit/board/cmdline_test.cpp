// od_parse_cmd_line for the options that do not end the program: names and
// aliases, next-argument and words values, -G, -P COMn, -ADDRESS, the marks,
// the parser's own defaults and the field capacities.
#include "kit/board/cmdline.h"
#include "kit/odkit.h"
#include "tests/kit/board/cmdline_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses command lines inside the test process and checks what they leave in the globals
// od_control and cmdline_state. parse_command_line resets both before each parse and puts "door"
// in front as the program name, so no case inherits values from an earlier one and a test may
// parse several times. Only options that return to the caller belong here, since one that ends the
// program would end the whole test run.
TEST(CmdLine, DefaultsAndParsedRecord)
{
    parse_command_line({});
    EXPECT_TRUE(od_control.user_ansi);
    EXPECT_EQ(od_control.user_timelimit, 60);
    EXPECT_TRUE(cmdline_state.parsed);
    EXPECT_FALSE(cmdline_state.rate_given);
    EXPECT_FALSE(cmdline_state.port_given);
}

TEST(CmdLine, NullArgumentsAreAParameterError)
{
    // The helper builds a real argv, so a null one needs a direct call, with both globals reset by
    // hand. The count of 3 makes the pointer the only thing wrong.
    od_control = tODControl{};
    cmdline_state = CmdLineState{};
    od_parse_cmd_line(3, nullptr);
    EXPECT_EQ(od_control.od_error, ERR_PARAMETER);
    EXPECT_FALSE(cmdline_state.parsed);
}

TEST(CmdLine, LocalModeSpellings)
{
    // One leading - or / is required, then the whole name in either case. -LOCALLY shows that a
    // longer word does not match by its beginning.
    struct Case { const char *arg; bool local; } cases[] = {
        {"/LOCAL", true}, {"-local", true}, {"-L", true}, {"/l", true},
        {"--L", false}, {"L", false}, {"-LOCALLY", false}, {"-", false},
    };
    for (const Case &c : cases) {
        parse_command_line({c.arg});
        EXPECT_EQ(od_control.od_force_local, c.local) << c.arg;
    }
}

TEST(CmdLine, Switches)
{
    // The bare word PERSONALITY and the option -PERSONALITY RA come after the switches; they must
    // disturb neither the three set before them nor the two flags expected to stay off.
    parse_command_line({"-NOFOSSIL", "/nofifo", "-Silent", "PERSONALITY", "-PERSONALITY", "RA"});
    EXPECT_TRUE(od_control.od_no_fossil);
    EXPECT_TRUE(od_control.od_com_no_fifo);
    EXPECT_TRUE(od_control.od_silent_mode);
    EXPECT_FALSE(od_control.od_force_local);
    EXPECT_FALSE(cmdline_state.sysop_console);
    parse_command_line({"/sysopconsole"});
    EXPECT_TRUE(cmdline_state.sysop_console);
    // It ends the words of -USERNAME, as any option does.
    parse_command_line({"-USERNAME", "Li", "Si", "-SYSOPCONSOLE"});
    EXPECT_STREQ(od_control.user_name, "Li Si");
    EXPECT_TRUE(cmdline_state.sysop_console);
}

TEST(CmdLine, NumericValues)
{
    // 255 and 65535 are the highest values -IRQ and -SECURITY accept, so they must arrive uncut.
    // -N and -node are one option, so 4 replaces 12 in both places that hold the node.
    parse_command_line({"-N", "12", "-BPS", "38400", "-MAXTIME", "30", "-IRQ", "255",
           "-TIMELEFT", "5", "-SECURITY", "65535", "-HANDLE", "7", "-node", "4"});
    EXPECT_EQ(od_control.od_node, 4);   // the later -NODE wins
    EXPECT_EQ(cmdline_state.node, 4);
    EXPECT_EQ(od_control.baud, 38400u);
    EXPECT_EQ(od_control.od_maxtime, 30);
    EXPECT_EQ(od_control.od_com_irq, 255);
    EXPECT_EQ(od_control.user_timelimit, 5);
    EXPECT_EQ(od_control.user_security, 65535);
    EXPECT_EQ(od_control.od_open_handle, 7);
    EXPECT_TRUE(cmdline_state.rate_given);
}

TEST(CmdLine, ValueTakesTheNextArgumentWhateverItIs)
{
    parse_command_line({"-C", "-L", "-D", "/LOCAL"});
    // The file name is held through a pointer, so the test stops here if it is null, before the
    // string comparison reads it.
    ASSERT_NE(od_control.od_config_filename, nullptr);
    EXPECT_STREQ(od_control.od_config_filename, "-L");
    EXPECT_STREQ(od_control.info_path, "/LOCAL");
    EXPECT_FALSE(od_control.od_force_local);
}

TEST(CmdLine, RateAndPortMarks)
{
    // The marks record that an option was given, whatever its value, so 0 sets them too. The
    // second parse starts afresh and shows that a rate alone does not mark the port.
    parse_command_line({"-B", "0", "-P", "0"});
    EXPECT_TRUE(cmdline_state.rate_given);
    EXPECT_TRUE(cmdline_state.port_given);
    parse_command_line({"-BAUD", "2400"});
    EXPECT_TRUE(cmdline_state.rate_given);
    EXPECT_FALSE(cmdline_state.port_given);
}

TEST(CmdLine, PortValues)
{
    // COM names count from 1 and plain numbers from 0, so COM2 and 1 both store 1. COM65535
    // becomes 65534, which read as a signed 16-bit number is 65534 - 65536 = -2.
    struct Case { const char *value; int16_t port; } cases[] = {
        {"COM2", 1}, {"com2", 1}, {"1", 1}, {"COM1", 0}, {"0", 0}, {"Com10", 9},
        // A TCP port above 32767 keeps its bits in the 16-bit field.
        {"40000", (int16_t)40000}, {"65534", -2}, {"COM65535", -2},
    };
    for (const Case &c : cases) {
        parse_command_line({"-PORT", c.value});
        EXPECT_EQ(od_control.port, c.port) << c.value;
        EXPECT_TRUE(cmdline_state.port_given) << c.value;
    }
}

TEST(CmdLine, AddressIsHexadecimal)
{
    // The digits are read as hexadecimal with or without 0x: 2F8 is 2*256 + 15*16 + 8 = 760. FFFF
    // is the highest address accepted.
    struct Case { const char *value; uint16_t address; } cases[] = {
        {"2F8", 0x2F8}, {"0x2F8", 0x2F8}, {"0X3e8", 0x3E8}, {"FFFF", 0xFFFF},
    };
    for (const Case &c : cases) {
        parse_command_line({"-ADDRESS", c.value});
        EXPECT_EQ(od_control.od_com_address, c.address) << c.value;
    }
}

TEST(CmdLine, Graphics)
{
    // ANSI is on by default, so the rows expecting false show the value at work, and the last row
    // shows a bare -G turning it on again after 0 turned it off.
    struct Case {
        std::vector<std::string> args;
        bool ansi;
        bool local;   // whether a -L after -G's value was carried out
    } cases[] = {
        {{"-G"}, true, false},
        {{"-G", "0"}, false, false},
        {{"-GRAPHICS", "n"}, false, false},
        {{"-g", "N", "-L"}, false, true},
        {{"-G", "1", "-L"}, true, true},     // the 1 is passed over
        {{"-G", "word"}, false, false},      // reads as 0
        {{"-G", "-L"}, false, false},        // the option is the value, not carried out
        {{"-G", "0", "-G"}, true, false},
    };
    for (const Case &c : cases) {
        parse_command_line(c.args);
        EXPECT_EQ(od_control.user_ansi, c.ansi) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(od_control.od_force_local, c.local) << c.args[0] << " " << c.args.size();
    }
}

TEST(CmdLine, WordsValues)
{
    // Words are joined by single spaces up to the next known option, which is then carried out
    // itself. -x and /tmp/x begin like options but match none, so they stay in the name. With -L
    // directly after -USERNAME the name is empty, not an error.
    struct Case {
        std::vector<std::string> args;
        const char *name;
        bool local;
    } cases[] = {
        {{"-USERNAME", "Zhang", "San", "-L"}, "Zhang San", true},
        {{"-USERNAME", "-L"}, "", true},
        {{"-USERNAME", "Li", "-x", "Si"}, "Li -x Si", false},
        {{"-USERNAME", "Wang", "/tmp/x"}, "Wang /tmp/x", false},
        {{"-USERNAME", "\xD5\xC5\xC8\xFD"}, "\xD5\xC5\xC8\xFD", false},   // GB2312 bytes
    };
    for (const Case &c : cases) {
        parse_command_line(c.args);
        EXPECT_STREQ(od_control.user_name, c.name) << c.args[1];
        EXPECT_EQ(od_control.od_force_local, c.local) << c.args[1];
    }
}

TEST(CmdLine, WordsFieldIsEmptiedFirst)
{
    // The second -LOCATION has no words of its own, yet it must clear "Old Town" instead of
    // keeping it or adding to it.
    parse_command_line({"-LOCATION", "Old", "Town", "-LOCATION", "-BBSNAME", "Dragon", "Gate"});
    EXPECT_STREQ(od_control.user_location, "");
    EXPECT_STREQ(od_control.system_name, "Dragon Gate");
}

TEST(CmdLine, ValuesCutToTheirFields)
{
    // Overlong values are cut, not refused. The user name holds 35 characters: three words of ten
    // with their spaces take 33, which leaves room for "ef" of the fourth word and nothing of
    // "more".
    std::string long_word(100, 'w');
    parse_command_line({"-C", long_word, "-D", long_word, "-USERNAME", "abcdefghij", "klmnopqrst",
           "uvwxyzabcd", "efghijklmn", "more", "-LOCATION", long_word, "-BBSNAME",
           long_word, long_word});
    EXPECT_EQ(strlen(od_control.od_config_filename), 79u);
    EXPECT_EQ(strlen(od_control.info_path), 59u);
    EXPECT_STREQ(od_control.user_name, "abcdefghij klmnopqrst uvwxyzabcd ef");
    EXPECT_EQ(strlen(od_control.user_location), 25u);
    // The first long word already fills the 39 characters, so the second adds neither a space nor
    // a letter; comparing the whole text shows this where a length would not.
    EXPECT_EQ(std::string(od_control.system_name), std::string(39, 'w'));
}

}  // namespace
