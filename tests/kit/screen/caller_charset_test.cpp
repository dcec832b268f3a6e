// The UTF-8 caller: the encoder's bytes converted with the codes left as
// they are and every GB2312 character in two columns, what the caller types
// turned into GB2312, and which setting wins.
#include "kit/screen/caller_charset.h"
#include "kit/board/keywords.h"
#include "kit/screen/encode.h"
#include "kit/screen/keys.h"
#include "kit/odkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In C++20 a u8 literal is made of char8_t, which does not convert to std::string. The bytes stay
// UTF-8, while the plain literals in these tests stand for GB2312.
std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// Each chunk is a separate caller_convert call appending to the same out, so a pair or an AVATAR
// command cut between chunks has to be carried over from one call to the next. The resets come
// first so that nothing half read is left from an earlier case.
std::string convert(EncodeMode mode, const std::vector<std::string> &chunks)
{
    caller_charset_reset();
    encode_start(mode);
    std::string out;
    for (const std::string &c : chunks) caller_convert((const unsigned char *)c.data(), c.size(), out);
    return out;
}

TEST(CallerOutput, TextConvertedCodesKept)
{
    struct Case {
        const char *what;
        EncodeMode mode;
        std::vector<std::string> chunks;
        // Each GB2312 character must fill as many columns as it has bytes: the four in "┌─┐│" take
        // 8, so the line is doubled and the last two get a space. An AVATAR repeat of 0xA1 four
        // times is two A1 A1 pairs, hence two wide blanks.
        std::string expected;
    } cases[] = {
        {"ANSI position and colour pass, a Chinese name converted", ENCODE_ANSI,
         {"\x1b[10;60H\x1b[1;33m用户名:张伟"}, u8(u8"\x1b[10;60H\x1b[1;33m用户名:张伟")},
        {"a horizontal line doubled, a corner continued, a bar padded", ENCODE_ANSI,
         {"┌─┐│"}, u8(u8"┌───┐ │ ")},
        {"a pair split over two writes", ENCODE_ANSI, {"\xd5", "\xc5"}, u8(u8"张")},
        {"a lead byte cut off by a code", ENCODE_ANSI, {"\xd5\x1b[H"}, "?\x1b[H"},
        {"a byte that starts no pair", ENCODE_PLAIN, {"\xff" "a"}, "?a"},
        {"AVATAR commands keep their binary parameters", ENCODE_AVATAR,
         {"\x16\x01\x9f" "a\x16\x08\x05\x0a" "b"}, "\x16\x01\x9f" "a\x16\x08\x05\x0a" "b"},
        {"AVATAR repeat of an ASCII byte stays a repeat", ENCODE_AVATAR, {"\x19-\x05"}, "\x19-\x05"},
        {"AVATAR repeat of a GB2312 byte becomes the text", ENCODE_AVATAR,
         {"\x19\xa1\x04"}, u8(u8"　　")},
        {"AVATAR repeat split over writes", ENCODE_AVATAR, {"\x19", "\xa1", "\x02"}, u8(u8"　")},
    };
    for (const Case &c : cases) EXPECT_EQ(convert(c.mode, c.chunks), c.expected) << c.what;
    caller_charset_reset();
}

class CallerInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        caller_charset_reset();
        // Set after the reset, which would otherwise put the pass-through default back.
        caller_charset_set(CHARSET_UTF8, false);
        od_clear_keybuffer();
    }
    void TearDown() override
    {
        od_clear_keybuffer();
        caller_charset_reset();
    }
    // All chunks are fed before any event is read. Only character events are collected, so an
    // extended key would not show up in the result.
    static std::string typed(const std::vector<std::string> &chunks)
    {
        for (const std::string &c : chunks) input_feed_for_test(true, c.data(), c.size());
        std::string got;
        tODInputEvent ev;
        // With a timeout of 0 the loop ends once no event is waiting.
        while (od_get_input(&ev, 0, GETIN_RAWCTRL)) {
            EXPECT_TRUE(ev.bFromRemote);
            if (ev.EventType == EVENT_CHARACTER) got.push_back(ev.chKeyPress);
        }
        return got;
    }
};

TEST_F(CallerInput, Utf8TypedArrivesAsGb2312)
{
    EXPECT_EQ(typed({u8(u8"张a")}), "张a");
    // The first character is three bytes in UTF-8, so the cut after two falls inside it.
    EXPECT_EQ(typed({u8(u8"违反").substr(0, 2), u8(u8"违反").substr(2)}), "违反") << "split";
    EXPECT_EQ(typed({u8(u8"\U0001F600x\u20ACy")}), "xy") << "no GB2312 form: dropped";
}

TEST_F(CallerInput, Gb2312CallerBytesPassUnchanged)
{
    caller_charset_reset();
    EXPECT_EQ(typed({"张"}), "张");
}

TEST(CallerCharsetSetting, CommandLineWinsOverTheKeyword)
{
    caller_charset_reset();
    EXPECT_TRUE(kit_config_keyword("CALLERCHARSET", "utf-8"));
    EXPECT_EQ(caller_charset(), CHARSET_UTF8);
    // The result says that the keyword was recognised, not that its value was taken.
    EXPECT_TRUE(kit_config_keyword("CALLERCHARSET", "Klingon"));
    EXPECT_EQ(caller_charset(), CHARSET_UTF8) << "an unknown name changes nothing";

    caller_charset_reset();
    char prog[] = "door", opt[] = "-CHARSET", name[] = "GB2312";
    char *argv[] = {prog, opt, name, nullptr};
    od_parse_cmd_line(3, argv);
    // Without the command line's choice this would select UTF-8, as the same keyword did above.
    EXPECT_TRUE(kit_config_keyword("CALLERCHARSET", "UTF-8"));
    EXPECT_EQ(caller_charset(), CHARSET_PASS);
    caller_charset_reset();
}

TEST(CallerCharsetSetting, UnknownCommandLineNameEndsTheProgram)
{
    char prog[] = "door", opt[] = "-charset", name[] = "latin1";
    char *argv[] = {prog, opt, name, nullptr};
    // The exit happens in the death test's child process, so the test program itself carries on.
    EXPECT_EXIT(od_parse_cmd_line(3, argv), ::testing::ExitedWithCode(1),
                "");
}

}  // namespace
