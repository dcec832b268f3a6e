// USERS.BBS: paging through the file, the search by part of a name and the
// write-back of a new level.  Input: a line with the search text, a line
// with the record index to change, a line with the new level, then the
// user file.  Checks: every page row is terminated, at most 55 bytes and
// never ends inside a GB2312 pair; the search finds exactly the record a
// plain scan of the bytes finds; the write-back changes only bytes 450 and
// 451 of that one record (to the new level) or, when it fails, nothing.
#include "fuzz_support.h"

#include "notice/level_change.h"
#include "notice/level_write.h"
#include "users/gb_text.h"
#include "users/page_table.h"
#include "users/search.h"
#include "users/users_bbs.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t RECORD = USERS_RECORD_SIZE;

void check_rows()
{
    for (int row = 0; row < PAGE_ROWS; row++) {
        const char *text = All_Disp[row];
        FUZZ_CHECK(memchr(text, 0, ROW_TEXT_SIZE) != nullptr, "page row not terminated");
        size_t length = strlen(text);
        FUZZ_CHECK(length <= ROW_TEXT_MAX, "page row over 55 bytes");
        FUZZ_CHECK(Cut_Gb_Text(text, length) == length, "page row ends inside a GB2312 pair");
    }
}

std::string folded(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The first record whose name holds text, by a plain scan of the bytes.
int64_t expected_match(const std::string &file, const std::string &text)
{
    if (text.size() >= 36) return -1;
    for (size_t at = 0; at + RECORD <= file.size(); at += RECORD) {
        size_t length = static_cast<unsigned char>(file[at]);
        if (length > 35) length = 35;
        std::string name = file.substr(at + 1, length).c_str();
        if (folded(name).find(folded(text)) != std::string::npos) return static_cast<int64_t>(at);
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 2);
    std::string head = parts[0];
    size_t first = head.find('\n');
    std::string search = head.substr(0, first).c_str();
    std::string rest = first == std::string::npos ? "" : head.substr(first + 1);
    size_t second = rest.find('\n');
    long index = strtol(rest.substr(0, second).c_str(), nullptr, 10);
    long level = second == std::string::npos ? 0 : strtol(rest.substr(second + 1).c_str(), nullptr, 10);
    const std::string &file = parts[1];

    fuzz_clear_workdir();
    fuzz_write("USERS.BBS", file);
    FUZZ_CHECK(Open_User_File("USERS.BBS") == 1, "user file not opened");

    Cur_User_P = -1;
    Cur_NO = 0;
    for (int page = 0; page < 6 && Next_P(); page++) {
        check_rows();
        FUZZ_CHECK((static_cast<size_t>(Cur_User_P) * PAGE_ROWS + 1) * RECORD <= file.size(),
                   "a page loaded with no record at its start");
    }
    while (Pront_P()) check_rows();

    int32_t found = Fild_User_atall(search.c_str());
    FUZZ_CHECK(found == expected_match(file, search), "search found another record than the scan");

    size_t records = file.size() / RECORD;
    // The magnitude taken unsigned: strtol's LONG_MIN has no positive form.
    const unsigned long magnitude = index < 0 ? 0UL - static_cast<unsigned long>(index) : static_cast<unsigned long>(index);
    index = static_cast<long>(magnitude % (records + 2));
    New_SE = static_cast<uint8_t>(level);
    int32_t pos = User_Record_Pos(static_cast<int32_t>(index));
    int written = ChangSE_atall(pos);
    std::string after = fuzz_read("USERS.BBS");
    if (written) {
        FUZZ_CHECK(static_cast<size_t>(index) < records, "wrote where no whole record is");
        std::string expected = file;
        expected[pos + 450] = static_cast<char>(New_SE);
        expected[pos + 451] = 0;
        FUZZ_CHECK(after == expected, "the write-back changed more than the level");
    } else {
        FUZZ_CHECK(static_cast<size_t>(index) >= records, "a whole record was not written");
        FUZZ_CHECK(after == file, "a failed write-back changed the file");
    }
    fclose(ufp);
    ufp = nullptr;
    return 0;
}
