// The door's directory at start-up and before a change; see door_dir.h.
#include "notice/door_dir.h"

#include "kit/odkit.h"

#include <cstdio>

const char Dir_Unwritable_Text[] = "===> 目录不能写, 级别未改";

int Door_Dir_Writable(char *why)
{
    return od_dir_writable(nullptr, why, DOOR_DIR_TEXT_SIZE) ? 1 : 0;
}

void Check_Door_Dir_At_Start(void)
{
    char why[DOOR_DIR_TEXT_SIZE];
    if (Door_Dir_Writable(why)) return;
    char note[DOOR_DIR_TEXT_SIZE + 40];
    snprintf(note, sizeof note, "Door directory not writable: %s", why);
    od_startup_note(note);
}
