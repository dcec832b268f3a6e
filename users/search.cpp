// The search by part of a name: the first record, from the start of the
// file, whose name contains the text, with ASCII letters folded.
//
// The file is read in large blocks into one static buffer and each record's
// name is compared where it lies in the block, so the search costs about one
// sequential read of the file; only the record found is then read into
// My_Users through the stream, as every other read of a record.  The same
// block scan serves any look at every record (Scan_User_Records).
#include "users/search.h"

#include "users/users_bbs.h"

#include <cstring>

constexpr size_t FOLDED_NAME_SIZE = 36;   // a name of 35 bytes and its end
// Records per block: 254 KiB.  Fewer, larger reads cost less than a copy
// program's 128 KiB reads, and the block still fits the processor's cache
// while its names are looked at (measured with bench_search_speed: smaller
// blocks are slower than a plain read of the file, larger ones no faster).
constexpr size_t SEARCH_BLOCK_RECORDS = 256;

static uint8_t Search_Block[SEARCH_BLOCK_RECORDS * USERS_RECORD_SIZE];

void Fold_Ascii(char *text)
{
    for (; *text; text++) {
        if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 'a' + 'A');
    }
}

static inline uint8_t fold_byte(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? (uint8_t)(c - 'a' + 'A') : c;
}

// 1 when the folded text dp (length dp_len) occurs in the stored name: the
// length byte (counted as 35 when above), then the bytes up to the first
// zero, as the name conversion and a C string comparison see it.
static int name_matches(const uint8_t *stored, const char *dp, size_t dp_len)
{
    size_t length;
    const uint8_t *name = Stored_Name(stored, &length);
    if (dp_len == 0) return 1;
    if (dp_len > length) return 0;
    uint8_t first = (uint8_t)dp[0];
    for (size_t at = 0; at + dp_len <= length; at++) {
        if (fold_byte(name[at]) != first) continue;
        size_t i = 1;
        while (i < dp_len && fold_byte(name[at + i]) == (uint8_t)dp[i]) i++;
        if (i == dp_len) return 1;
    }
    return 0;
}

int32_t Scan_User_Records(int32_t pos, User_Record_Visitor visit, void *context)
{
    if (!ufp || pos < 0) return -1;
    constexpr int32_t LAST_POS = INT32_MAX - USERS_RECORD_SIZE;
    while (pos <= LAST_POS) {
        long got = Read_User_Bytes(pos, Search_Block, sizeof Search_Block);
        if (got < USERS_RECORD_SIZE) return -1;
        size_t records = (size_t)got / USERS_RECORD_SIZE;
        size_t in_range = (size_t)(LAST_POS - pos) / USERS_RECORD_SIZE + 1;
        size_t looked_at = records < in_range ? records : in_range;
        for (size_t r = 0; r < looked_at; r++) {
            if (visit(Search_Block + r * USERS_RECORD_SIZE, context))
                return pos + (int32_t)(r * USERS_RECORD_SIZE);
        }
        if (records < SEARCH_BLOCK_RECORDS) return -1;   // the end of the file
        if (looked_at < records || pos > LAST_POS - (int32_t)sizeof Search_Block) return -1;
        pos += (int32_t)sizeof Search_Block;
    }
    return -1;
}

// The folded text the search looks for.
struct Search_Text {
    const char *dp;
    size_t dp_len;
};

static int matches_search(const uint8_t *record, void *context)
{
    const Search_Text &text = *(const Search_Text *)context;
    return name_matches(record, text.dp, text.dp_len);
}

// Byte position of the first whole record at or after pos whose name
// matches, or -1.  Positions stay within 32 bits.
static int32_t scan_from(int32_t pos, const char *dp, size_t dp_len)
{
    Search_Text text = {dp, dp_len};
    return Scan_User_Records(pos, matches_search, &text);
}

int32_t Fild_User_atall(const char *fc)
{
    char dp[FOLDED_NAME_SIZE];
    // The stream is set to the start first: it flushes what stdio holds, so
    // the blocks read below are the file as it is now.
    if (!Seek_User_File(0)) return -1;
    // A text longer than any name is in no name; cutting it to fit dp could
    // make it match one.
    size_t dp_len = strnlen(fc, sizeof dp);
    if (dp_len >= sizeof dp) return -1;
    memcpy(dp, fc, dp_len + 1);
    Fold_Ascii(dp);

    // The record found is read again through the stream, which then stands
    // behind it.  Should the board have changed that record in between so
    // that it no longer matches, the search goes on behind it.
    for (int32_t pos = scan_from(0, dp, dp_len); pos >= 0;
         pos = scan_from(pos + USERS_RECORD_SIZE, dp, dp_len)) {
        if (!Read_User_At(pos)) break;
        if (name_matches(My_Users.Name, dp, dp_len)) {
            Convert_User_Name();
            return pos;
        }
    }
    Seek_User_File(0);
    return -1;
}

/* ==== A user by the whole name ==== */

// What a look for one whole name has found so far.
struct Name_Look {
    const char *name;
    size_t length;
    int32_t pos, first;
    int same, alike;
    char *alike_name;
};

static int look_at_name(const uint8_t *record, void *context)
{
    Name_Look &look = *(Name_Look *)context;
    size_t length;
    const uint8_t *name = Stored_Name(record, &length);
    if (length == look.length) {
        if (memcmp(name, look.name, length) == 0) {
            if (look.same++ == 0) look.first = look.pos;
        } else {
            size_t i = 0;
            while (i < length && fold_byte(name[i]) == fold_byte((uint8_t)look.name[i])) i++;
            if (i == length && look.alike++ == 0 && look.alike_name) {
                memcpy(look.alike_name, name, length);
                look.alike_name[length] = 0;
            }
        }
    }
    look.pos += USERS_RECORD_SIZE;
    return 0;
}

int32_t Find_User_Named(const char *name, int *same_named, int *alike, char *alike_name)
{
    Name_Look look = {name, strnlen(name, USER_NAME_MAX + 1), 0, -1, 0, 0, alike_name};
    if (alike_name) alike_name[0] = 0;
    if (look.length <= (size_t)USER_NAME_MAX) Scan_User_Records(0, look_at_name, &look);
    *same_named = look.same;
    *alike = look.alike;
    return look.first;
}
