// The block search against the record-by-record search it replaced, kept
// here as the reference: on files of 1, 18, 19 and 200,000 records whose
// only match is the last record, the first record, or a fragment at the
// end, and on damaged names, both give the same position, the same record
// in My_Users and leave the stream at the same place.
#include "tools/board_files.h"
#include "users/search.h"
#include "users/users_bbs.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The search as it was: every record read through the stream into
// My_Users, its name converted, copied, folded and compared with strstr.
int32_t reference_search(const char *fc)
{
    char dp[36], sp[36];
    auto copy_folded = [](char *dst, size_t size, const char *src) {
        size_t length = strnlen(src, size - 1);
        memcpy(dst, src, length);
        dst[length] = 0;
        Fold_Ascii(dst);
    };
    if (!Seek_User_File(0)) return -1;
    if (strnlen(fc, sizeof dp) >= sizeof dp) return -1;
    copy_folded(dp, sizeof dp, fc);
    int32_t OFFset = 0;
    while (Read_Next_User()) {
        copy_folded(sp, sizeof sp, (const char *)My_Users.Name);
        if (strstr(sp, dp)) return OFFset;
        OFFset += USERS_RECORD_SIZE;
    }
    Seek_User_File(0);
    return -1;
}

// What a search leaves: its result, the stream's position and My_Users.
struct Outcome {
    int32_t result;
    long stream_pos;
    std::string record;
};

Outcome run_search(int32_t (*search)(const char *), const char *text)
{
    memset(&My_Users, 0xA5, sizeof My_Users);
    int32_t result = search(text);
    std::string record = result >= 0 ? std::string((const char *)&My_Users, sizeof My_Users) : "";
    return {result, ftell(ufp), record};
}

// A stored name: length byte, then the bytes (raw, so that damaged
// lengths and embedded zeros can be written).
void put_name(std::string &file, size_t index, uint8_t length, const std::string &bytes)
{
    size_t at = index * user_field::kRecordSize;
    file[at] = (char)length;
    file.replace(at + 1, bytes.size(), bytes);
}

struct Board {
    const char *what;
    uint32_t records;
    void (*shape)(std::string &file, uint32_t records);
};

const Board kBoards[] = {
    {"only the last record matches", 0,
     [](std::string &f, uint32_t n) { put_name(f, n - 1, 16, "Quinn Lastrecord"); }},
    {"the first record matches, and the last", 0,
     [](std::string &f, uint32_t n) {
         put_name(f, 0, 17, "Quinn Firstrecord");
         put_name(f, n - 1, 16, "Quinn Lastrecord");
     }},
    {"a fragment at the end matches", 0,
     [](std::string &f, uint32_t) {
         std::string fragment = user_record({"Quinn Fragment"}).substr(0, 600);
         f += fragment;
     }},
    {"damaged names", 0,
     [](std::string &f, uint32_t n) {
         // A length byte above 35: the name counts 35 bytes, so a match
         // that starts within them but runs past them is no match.
         put_name(f, n - 1, 200, std::string(30, 'x') + "QuinnLongname");
         // A zero inside the name ends it for the comparison.
         if (n > 1) put_name(f, n / 2, 20, std::string("Quinn\0Zeroed", 12));
         put_name(f, 0, 0, "");
     }},
    // The search reads 256 records at a time: matches on either side of
    // the first block's end.
    {"matches around a block's end", 0,
     [](std::string &f, uint32_t n) {
         if (n > 256) put_name(f, 256, 15, "Quinn Nextblock");
         if (n > 255) put_name(f, 255, 14, "Quinn Endblock");
     }},
};

const char *const kTexts[] = {
    "quinn", "LASTRECORD", "firstrecord", "nextblock", "fragment", "", "user 000", "USER 00001",
    "用户", "户0000", "xxxxxquinn", "quinnlong", "xxxxq", "zeroed", "no such name",
    "quinn lastrecord and far more than thirty-five bytes",
    "12345678901234567890123456789012345",   // 35 bytes: searched, in no name
};

class SearchReference : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override
    {
        if (ufp) fclose(ufp);
        ufp = nullptr;
    }
    TempDir dir_;
};

TEST_P(SearchReference, SameAsTheRecordByRecordSearch)
{
    const uint32_t records = GetParam();
    const std::string path = dir_.file("USERS.BBS");
    ASSERT_TRUE(write_generated_users(path, records));
    std::string generated;
    {
        std::ifstream in(path, std::ios::binary);
        generated.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const Board &b : kBoards) {
        SCOPED_TRACE(b.what);
        std::string file = generated;
        b.shape(file, records);
        if (ufp) fclose(ufp);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        ASSERT_EQ(Open_User_File(path.c_str()), 1);
        for (const char *text : kTexts) {
            SCOPED_TRACE(text);
            Outcome expected = run_search(reference_search, text);
            Outcome got = run_search(Fild_User_atall, text);
            EXPECT_EQ(got.result, expected.result);
            EXPECT_EQ(got.stream_pos, expected.stream_pos);
            EXPECT_TRUE(got.record == expected.record) << "My_Users differs";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, SearchReference, ::testing::Values(1u, 18u, 19u, 200000u));

// Spot checks that the boards above mean what they say, so that agreeing
// with the reference is not agreeing on nothing.
TEST(SearchReferenceBoards, FindWhatTheyDescribe)
{
    TempDir dir;
    const std::string path = dir.file("USERS.BBS");
    ASSERT_TRUE(write_generated_users(path, 19));
    std::ifstream in(path, std::ios::binary);
    std::string generated((std::istreambuf_iterator<char>(in)), {});
    in.close();
    struct Case {
        const Board &board;
        const char *text;
        int32_t expected;
    } cases[] = {
        {kBoards[0], "quinn", 18 * 1016},
        {kBoards[1], "quinn", 0},
        {kBoards[2], "fragment", -1},
        {kBoards[3], "xxxxq", 18 * 1016},
        {kBoards[3], "xxxxxquinn", 18 * 1016},   // ends on byte 35
        {kBoards[3], "quinnlong", -1},           // runs past it
        {kBoards[3], "quinn", 9 * 1016},
        {kBoards[3], "zeroed", -1},
        {kBoards[3], "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.board.what) + ": " + c.text);
        std::string file = generated;
        c.board.shape(file, 19);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        ASSERT_EQ(Open_User_File(path.c_str()), 1);
        EXPECT_EQ(Fild_User_atall(c.text), c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(ftell(ufp), c.expected + 1016);
        }
        fclose(ufp);
        ufp = nullptr;
    }
}

}  // namespace
