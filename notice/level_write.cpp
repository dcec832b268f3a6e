// The write-back of a changed level under its own name: the record read
// again from the user file, its Security set to New_SE and written in
// place (users_bbs.h, Write_User_Level, does it).
#include "notice/level_write.h"

#include "users/page_table.h"
#include "users/users_bbs.h"

uint8_t New_SE;

int ChangSE_atall(int32_t pos)
{
    return Write_User_Level(pos, New_SE);
}

int ChangSE(void)
{
    return ChangSE_atall(Selected_User_Pos());
}
