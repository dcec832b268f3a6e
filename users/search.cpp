// The search by part of a name: the first record, from the start of the
// file, whose name contains the text, with ASCII letters folded.
#include "users/search.h"

#include "users/users_bbs.h"

#include <cstring>

constexpr size_t FOLDED_NAME_SIZE = 36;   // a name of 35 bytes and its end

void Fold_Ascii(char *text)
{
    for (; *text; text++) {
        if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 'a' + 'A');
    }
}

// Copies at most size - 1 bytes of src into dst and terminates it.
static void copy_folded(char *dst, size_t size, const char *src)
{
    size_t length = strnlen(src, size - 1);
    memcpy(dst, src, length);
    dst[length] = 0;
    Fold_Ascii(dst);
}

int32_t Fild_User_atall(const char *fc)
{
    char dp[FOLDED_NAME_SIZE];
    char sp[FOLDED_NAME_SIZE];
    if (!Seek_User_File(0)) return -1;
    // A text longer than any name is in no name; cutting it to fit dp could
    // make it match one.
    if (strnlen(fc, sizeof dp) >= sizeof dp) return -1;
    copy_folded(dp, sizeof dp, fc);
    // The position is counted along with the sequential reads instead of
    // asking the stream for it before every record.
    int32_t OFFset = 0;
    while (Read_Next_User()) {
        copy_folded(sp, sizeof sp, (const char *)My_Users.Name);
        if (strstr(sp, dp)) return OFFset;
        OFFset += USERS_RECORD_SIZE;
    }
    Seek_User_File(0);
    return -1;
}
