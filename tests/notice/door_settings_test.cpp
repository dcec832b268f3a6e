// The door's keyword handler and its four settings.
#include "notice/door_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hands keyword and value pairs to custom_line_function and reads the four global settings it
// fills. It passes local copies, because the handler gets writable pointers. The settings outlive
// each test, so every test first writes the ones it checks.
void line(const std::string &keyword, const std::string &value)
{
    std::string k = keyword, v = value;
    custom_line_function(k.data(), v.data());
}

TEST(DoorSettings, KeywordsInAnyCaseFillTheirSetting)
{
    struct Case {
        const char *keyword;
        const char *value;
        const char *setting;
    };
    // The last column takes the buffer's address before the line is handled, so the handler must
    // fill that same buffer in place.
    const Case cases[] = {
        {"JAMNAME", "C:\\RA\\JAM\\Notices", JamName},
        {"jamname", "lower", JamName},
        {"USERS_BBS_NAME", "C:\\RA\\USERS.BBS", users_full_path},
        {"Users_Bbs_Name", "/srv/ra/USERS.BBS", users_full_path},
        {"ORIGIN", "\xB2\xE2\xCA\xD4 Board, the Desk", Origin},
        {"ADDRESS", "6:700/100", Address},
    };
    for (const Case &c : cases) {
        line(c.keyword, c.value);
        EXPECT_STREQ(c.setting, c.value) << c.keyword;
    }
}

TEST(DoorSettings, LastLineWinsAndEmptyValueEmpties)
{
    line("JAMNAME", "first");
    line("JAMNAME", "second");
    EXPECT_STREQ(JamName, "second");
    line("JAMNAME", "");
    EXPECT_STREQ(JamName, "");
    line("ORIGIN", "kept");
    line("NODE", "3");
    // A longer word that merely begins with a known keyword must not match.
    line("JAMNAMEX", "no");
    EXPECT_STREQ(Origin, "kept");
    EXPECT_STREQ(JamName, "");
}

TEST(DoorSettings, LongValuesAreCutToCapacity)
{
    line("ADDRESS", std::string(25, 'A'));
    EXPECT_EQ(std::string(Address), std::string(19, 'A'));
    line("ORIGIN", std::string(100, 'O'));
    EXPECT_EQ(std::string(Origin), std::string(79, 'O'));
    // 80 characters is one too many: 79 and the terminating zero fill the buffer.
    line("USERS_BBS_NAME", std::string(80, 'U'));
    EXPECT_EQ(std::string(users_full_path), std::string(79, 'U'));
}

}  // namespace
