// The write-back of a changed level: the record read again from the user
// file, its Security set to New_SE and written in place.  The last step of
// a change; the commit (level_commit.cpp) calls it.
#include "notice/level_write.h"

#include "users/page_table.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <unistd.h>

uint8_t New_SE;

int ChangSE_atall(int32_t pos)
{
    // The stored bytes are read again, so that the name goes back in its
    // length-prefixed form and only Security differs from the file.  A
    // position without a whole record behind it is never written.
    if (!Read_User_At(pos)) return 0;
    My_Users.Security = New_SE;
    if (fseek(ufp, pos, SEEK_SET) != 0) return 0;
    if (fwrite(&My_Users, 1, sizeof My_Users, ufp) != sizeof My_Users) return 0;
    // The board ends a door with a signal when the caller hangs up: the
    // change must be in the file before anything else happens.
    if (fflush(ufp) != 0) return 0;
    fsync(fileno(ufp));
    return 1;
}

int ChangSE(void)
{
    return ChangSE_atall(Selected_User_Pos());
}
