// Numbers too large (or too small) for their fields, from the command line,
// the configuration keywords, the custom door information file and the
// standard drop files: each is computed without overflow and clamped to its
// field, never wrapped into a small or negative value.
#include "tests/kit/board/dropfile_test_fixture.h"
#include "kit/board/keywords.h"
#include "kit/board/kit_config.h"
#include "kit/board/kit_values.h"
#include "kit/board/paging_hours.h"

#include "kit/board/number_text.h"
#include "tests/kit/board/cmdline_parse.h"

namespace {

// Works outward from the number readers to the places that use them: first the saturating readers
// and clamp_to alone, then the command line, and last the configuration keywords, custom files and
// drop files. The rows of the file and keyword tables pair an input with a small function that
// reads one global field, so a single loop can check fields of different types. Those fields live
// in od_control and kit_settings and outlast a row, which is why the loops call reset_call_values
// before each input.
constexpr const char *HUGE_NUMBER = "99999999999999999999";   // past 2^64

TEST(NumberText, DigitRunsSaturate)
{
    // Leading blanks and a plus are skipped and reading stops at the first character that is no
    // digit. So 0x1F is 0 in decimal, and -42 is 0 in hexadecimal, which takes no sign. The digits
    // 4294967295 fit as a decimal, but read as hexadecimal they are above 2^38 and saturate.
    struct Case { const char *text; int64_t decimal, hexadecimal; } cases[] = {
        {"42", 42, 0x42},
        {"  +42x", 42, 0x42},
        {"-42", -42, 0},
        {"", 0, 0},
        {"x1", 0, 0},
        {"0x1F", 0, 0x1F},
        {"4294967295", 4294967295, NUMBER_TEXT_LIMIT},
        {HUGE_NUMBER, NUMBER_TEXT_LIMIT, NUMBER_TEXT_LIMIT},
        {"-99999999999999999999", -NUMBER_TEXT_LIMIT, 0},
        {"FFFFFFFFFFFFFFFFFFFF", 0, NUMBER_TEXT_LIMIT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(number_decimal(c.text), c.decimal) << c.text;
        EXPECT_EQ(number_hexadecimal(c.text), c.hexadecimal) << c.text;
    }
    EXPECT_EQ(clamp_to<int16_t>(-NUMBER_TEXT_LIMIT), INT16_MIN);
    // A plain conversion of -1 to uint8_t would give 255.
    EXPECT_EQ(clamp_to<uint8_t>(-1), 0);
    EXPECT_EQ(clamp_to<uint32_t>(NUMBER_TEXT_LIMIT), UINT32_MAX);
}

// One field read back as a 64-bit number, to compare across field types.
struct FieldCase {
    // The keyword comes first, its value second.
    std::vector<std::string> input;
    // A plain function pointer, so the lambdas in the tables may not capture. Their int64_t{...}
    // braces refuse a narrowing conversion at compile time.
    int64_t (*field)();
    int64_t expected;
};

// On the command line a number outside its option's range is refused (the
// program ends with its report, cmdline_exit_test) instead of clamped: the
// largest value of each option fits, one more or a huge or negative one does
// not.
TEST(ClampedNumbers, CommandLineRefusesInsteadOfClamping)
{
    // COM names count from one, so COM65535 and the bare 65534 are the same highest port, and COM0
    // below is refused. Cut to its field, a refused value could pass for a real one: 70000 would
    // become 4464 in 16 bits, and IRQ 257 would become 1 in 8.
    struct Case { const char *option, *largest, *beyond; } cases[] = {
        {"-B", "4294967295", "4294967296"}, {"-P", "65534", "65535"},
        {"-P", "COM65535", "COM65536"},     {"-N", "32767", "70000"},
        {"-TIMELEFT", "32767", "32768"},    {"-SECURITY", "65535", "70000"},
        {"-MAXTIME", "32767", "32768"},     {"-IRQ", "255", "257"},
        {"-ADDRESS", "0xFFFF", "0x123456789"}, {"-HANDLE", "32767", "32768"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(cmdline_value_fits(c.option, c.largest)) << c.option << " " << c.largest;
        EXPECT_FALSE(cmdline_value_fits(c.option, c.beyond)) << c.option << " " << c.beyond;
        EXPECT_FALSE(cmdline_value_fits(c.option, HUGE_NUMBER)) << c.option;
        EXPECT_FALSE(cmdline_value_fits(c.option, "-1")) << c.option;
    }
    EXPECT_FALSE(cmdline_value_fits("-P", "COM0"));
    // The sign follows the COM prefix here, and the digits exceed 64 bits; neither may turn into a
    // usable port.
    EXPECT_FALSE(cmdline_value_fits("-P", "COM-99999999999999999999"));
}

class ClampedFile : public DropDir {};

TEST_F(ClampedFile, ConfigurationKeywords)
{
    // The expected value is the top of the field, except for PORTIRQ and INACTIVITYTIMEOUT, which
    // end at 0 when given too large a number. Wrapping would show: a PAGEDURATION of 300 would
    // read back as 44 instead of 255.
    const FieldCase cases[] = {
        {{"NODE", HUGE_NUMBER}, [] { return int64_t{kit_settings.node}; }, INT16_MAX},
        {{"SERIALPORT", "70000"}, [] { return int64_t{kit_settings.forced_port}; }, INT16_MAX},
        {{"LOCKEDBPS", HUGE_NUMBER}, [] { return int64_t{kit_settings.locked_bps}; }, UINT32_MAX},
        {{"MAXIMUMDOORTIME", "70000"}, [] { return int64_t{od_control.od_maxtime}; }, INT16_MAX},
        {{"RECEIVEBUFFER", "70000"}, [] { return int64_t{od_control.od_com_rx_buf}; }, UINT16_MAX},
        {{"TRANSMITBUFFER", HUGE_NUMBER}, [] { return int64_t{od_control.od_com_tx_buf}; }, UINT16_MAX},
        {{"PAGEDURATION", "300"}, [] { return int64_t{kit_settings.page_len}; }, UINT8_MAX},
        {{"FIFOTRIGGERSIZE", "260"}, [] { return int64_t{od_control.od_com_fifo_trigger}; }, UINT8_MAX},
        // 257 would wrap to the valid line 1; clamped it is out of range.
        {{"PORTIRQ", "257"}, [] { return int64_t{od_control.od_com_irq}; }, 0},
        {{"PORTADDRESS", "123456789"}, [] { return int64_t{od_control.od_com_address}; }, UINT16_MAX},
        {{"INACTIVITYTIMEOUT", HUGE_NUMBER}, [] { return int64_t{kit_settings.inactivity}; }, 0},
    };
    for (const FieldCase &c : cases) {
        reset_call_values();
        kit_config_begin();
        // An oversized value still counts as an accepted keyword, unlike on the command line.
        EXPECT_TRUE(kit_config_keyword(c.input[0].c_str(), c.input[1].c_str()));
        EXPECT_EQ(c.field(), c.expected) << c.input[0];
    }
    // Paging hours: hours × 60 + minutes of a huge hour stays in 16 bits.
    reset_call_values();
    kit_config_begin();
    // Both parts of a time can be huge. In 32 bits 4294967295 × 60 + 4294967295 would wrap to -61;
    // the start and the end must both stop at INT16_MAX.
    paging_hours_keyword(kit_settings.weekday, "99999999999:99 4294967295:4294967295");
    EXPECT_EQ(kit_settings.page_start, INT16_MAX);
    EXPECT_EQ(kit_settings.page_end, INT16_MAX);
}

TEST_F(ClampedFile, CustomFileLines)
{
    // Each case: the custom file's lines, the line types, the field.
    struct Case {
        std::string text;
        std::vector<const char *> types;
        int64_t (*field)();
        int64_t expected;
    };
    // Several time lines add into one limit, so clamping each line is not enough: 32767 and 1 both
    // fit, but their sum would be -32768 in 16 bits.
    const Case cases[] = {
        // Time lines that add up past 2^31 minutes.
        {"4294967295:59\n4294967295\n4294967295:4294967295:4294967295\n",
         {"MinutesLeft", "HoursLeft", "SecondsLeft"},
         [] { return int64_t{od_control.user_timelimit}; }, INT16_MAX},
        {std::string(HUGE_NUMBER) + "\n" + HUGE_NUMBER + "\n", {"MinutesLeft", "MinutesLeft"},
         [] { return int64_t{od_control.user_timelimit}; }, INT16_MAX},
        {"32767\n1\n", {"MinutesLeft", "MinutesLeft"},
         [] { return int64_t{od_control.user_timelimit}; }, INT16_MAX},
        {std::string(HUGE_NUMBER) + "\n", {"ComPort"}, [] { return int64_t{od_control.port}; }, INT16_MAX},
        {"70000\n", {"FossilPort"}, [] { return int64_t{od_control.port}; }, INT16_MAX},
        {std::string(HUGE_NUMBER) + "\n", {"ModemBPS"}, [] { return int64_t{od_control.baud}; }, UINT32_MAX},
        {"70000\n", {"Security"}, [] { return int64_t{od_control.user_security}; }, UINT16_MAX},
        {"300\n", {"ScreenLength"}, [] { return int64_t{od_control.user_screen_length}; }, UINT8_MAX},
        {"70000\n", {"Node"}, [] { return int64_t{kit_settings.node}; }, INT16_MAX},
    };
    for (const Case &c : cases) {
        reset_call_values();
        kit_config_begin();
        write("CALLER.DAT", c.text);
        kit_config_keyword("CUSTOMFILENAME", "CALLER.DAT");
        // The types are given in the order of the file's lines, the first type for the first line.
        // The field is checked only after kit_config_end.
        for (const char *type : c.types) kit_config_keyword("CUSTOMFILELINE", type);
        kit_config_end();
        EXPECT_EQ(c.field(), c.expected) << c.types[0] << " " << c.text.substr(0, 20);
    }
}

TEST_F(ClampedFile, DropFileLines)
{
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        int64_t (*field)();
        int64_t expected;
    };
    auto door_sys = [](int line, const std::string &value) {
        std::vector<std::string> lines = numbered_lines(31);
        lines[0] = "COM1:";
        lines[line - 1] = value;
        return lines;
    };
    auto numbered = [](int count, int line, const std::string &value) {
        std::vector<std::string> lines = numbered_lines(count);
        lines[line - 1] = value;
        return lines;
    };
    std::vector<std::string> dorinfo_port = dorinfo_lines();
    // The number is clamped to 32767 and then lowered by one, since COM1 is port 0. That is why
    // this row expects INT16_MAX - 1.
    dorinfo_port[3] = std::string("COM") + HUGE_NUMBER;
    std::vector<std::string> dorinfo_minutes = dorinfo_lines();
    // Cut to 16 bits this would be 6145, a generous positive time limit; clamped it stays negative
    // at INT16_MIN.
    dorinfo_minutes[11] = "-99999999999";
    // Signedness decides the bound: 40000 fits an unsigned 16-bit field but exceeds the signed
    // time limit, where it would wrap to -25536, and a security of -7 becomes 0.
    const Case cases[] = {
        {"DOOR.SYS", door_sys(19, HUGE_NUMBER), [] { return int64_t{od_control.user_timelimit}; }, INT16_MAX},
        {"DOOR.SYS", door_sys(15, "70000"), [] { return int64_t{od_control.user_security}; }, UINT16_MAX},
        {"DOOR.SYS", door_sys(15, "-7"), [] { return int64_t{od_control.user_security}; }, 0},
        {"DOOR.SYS", door_sys(2, HUGE_NUMBER), [] { return int64_t{od_control.baud}; }, UINT32_MAX},
        {"DOOR.SYS", {"JOHN", HUGE_NUMBER, "2400", "30", "G"}, [] { return int64_t{od_control.port}; }, INT16_MAX},
        {"CHAIN.TXT", numbered(30, 16, HUGE_NUMBER), [] { return int64_t{od_control.user_timelimit}; }, INT16_MAX},
        {"SFDOORS.DAT", numbered(32, 7, "40000"), [] { return int64_t{od_control.user_timelimit}; }, INT16_MAX},
        {"CALLINFO.BBS", numbered(31, 4, HUGE_NUMBER), [] { return int64_t{od_control.user_security}; }, UINT16_MAX},
        {"DORINFO1.DEF", dorinfo_port, [] { return int64_t{od_control.port}; }, INT16_MAX - 1},
        {"DORINFO1.DEF", dorinfo_minutes, [] { return int64_t{od_control.user_timelimit}; }, INT16_MIN},
    };
    for (const Case &c : cases) {
        reset_call_values();
        write_lines(c.name, c.lines);
        // Without a chosen drop file the field would hold only its reset value, so the test stops
        // here.
        ASSERT_TRUE(dropfile_choose_source()) << c.name;
        EXPECT_EQ(c.field(), c.expected) << c.name;
        // Removed so that the next row's file is not competing with this one when the source is
        // chosen.
        unlink(c.name);
    }
}

}  // namespace
