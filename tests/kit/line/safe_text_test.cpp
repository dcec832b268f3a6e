// The safe-text filter for outside text: printable ASCII and whole GB2312
// characters go through, every other byte becomes '?' one for one, and a
// copy is cut where its buffer ends without splitting a character.
#include "kit/line/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char *what;
    std::string in, out;
};

const Case CASES[] = {
    {"plain text and GB2312 kept", "Tom 张伟 ~!", "Tom 张伟 ~!"},
    {"C0 bytes and DEL", "a\a\b\t\r\n\x1b[2J\x7f" "b", "a??????[2J?b"},
    {"0x80 to 0xA0, the 8-bit CSI among them", "\x80\x9b" "2J\xa0", "??2J?"},
    {"0xFF", "x\xff", "x?"},
    {"lead without a trail", "\xb0" "A", "?A"},
    {"lead at the end", "ab\xd5", "ab?"},
    {"lead byte beyond GB2312's rows", "\xf8\xa1", "??"},
    {"trail byte alone", "\xa1\xa1\xfe", "\xa1\xa1?"},
    {"OSC sequence", "\x1b]0;title\a", "?]0;title?"},
};

TEST(SafeText, ReplacesEveryUnsafeByteOneForOne)
{
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        char copy[64];
        EXPECT_EQ(safe_text_copy(copy, sizeof copy, c.in.c_str()), c.out.size());
        EXPECT_EQ(std::string(copy), c.out);
        std::string in_place = c.in;
        safe_text_in_place(in_place.data());
        EXPECT_EQ(in_place, c.out);
    }
}

TEST(SafeText, CopyIsCutOnACharacterBoundary)
{
    char out[6];
    EXPECT_EQ(safe_text_copy(out, sizeof out, "abc张伟"), 5u);
    EXPECT_EQ(std::string(out), "abc张");
    EXPECT_EQ(safe_text_copy(out, sizeof out, "abcd张"), 4u);
    EXPECT_EQ(std::string(out), "abcd");
    char one[1];
    EXPECT_EQ(safe_text_copy(one, sizeof one, "abc"), 0u);
    EXPECT_EQ(one[0], 0);
}

}  // namespace
