// The notices' settings (notice_settings.h).
#include "notice/notice_settings.h"

#include "kit/odkit.h"
#include "notice/jam.h"

#include <cstdio>
#include <cstring>

// Keeps the notice settings in fixed buffers and gathers them, with the call's own values, into
// one struct for a level change.
char JamName[JAM_NAME_SIZE];
char Origin[ORIGIN_SIZE];
char Address[ADDRESS_SIZE];

bool Notice_Base_Path(char *out, size_t capacity)
{
    // "notices" finds NOTICES.jhr, .jdt and .jdx, as DOS would.
    return dos_stem_path(JamName, ".jhr", out, capacity);
}

int Door_Level_Settings(Level_Settings *settings)
{
    // Zeroing also leaves lock_waiting null, so a wait for the lock goes unreported.
    memset(settings, 0, sizeof *settings);
    snprintf(settings->board_name, sizeof settings->board_name, "%s", od_control.system_name);
    snprintf(settings->origin, sizeof settings->origin, "%s", Origin);
    snprintf(settings->address, sizeof settings->address, "%s", Address);
    settings->node = od_control.od_node;
    settings->lock_timeout_ms = JAM_LOCK_TIMEOUT_MS;
    // Resolved last: on failure the other fields are already filled.
    if (Notice_Base_Path(settings->jam_base, sizeof settings->jam_base)) return 1;
    settings->jam_base[0] = 0;
    return 0;
}
