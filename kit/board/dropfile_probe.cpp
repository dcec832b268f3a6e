// What the door's next start would take as its drop file, for the sysop's
// check (od_probe_drop_file): the same search, the same readers and the
// same rule for a file an ended call left, with everything the reading
// fills put back afterwards and nothing written back.
#include "kit/board/dropfile.h"

#include "kit/board/dropfile_age.h"
#include "kit/board/dropfile_read_exitinfo.h"
#include "kit/board/dropfile_search.h"
#include "kit/board/dropfile_text.h"
#include "kit/line/clock.h"
#include "kit/board/kit_config.h"
#include "kit/board/startup_report.h"
#include "kit/line/line.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstring>
#include <ctime>

void od_probe_drop_file(tODDropProbe *probe)
{
    memset(probe, 0, sizeof *probe);
    if (od_control.od_force_local) {
        probe->found = OD_DROP_NOT_LOOKED_FOR;
        snprintf(probe->note, sizeof probe->note, "LocalMode in door.cfg: every call is local");
        return;
    }
    if (kit_config_custom_file()) {
        probe->found = OD_DROP_NOT_LOOKED_FOR;
        snprintf(probe->note, sizeof probe->note,
                 "CustomFileName in door.cfg: the custom file is the drop file");
        return;
    }
    const tODControl before = od_control;
    const CallStart start_before = call_start;
    call_start.start_time = clock_wall();

    int position;
    bool named = false;
    char path[DROP_PATH_CAP], dir[DROP_PATH_CAP], line_path[DROP_PATH_CAP];
    if (!dropfile_locate(path, dir, &position, line_path, &named)) {
        probe->found = OD_DROP_NONE;
        char detail[STARTUP_DETAIL_SIZE];
        dropfile_describe_search(detail);
        safe_text_copy(probe->note, sizeof probe->note, detail);
    } else {
        safe_text_copy(probe->path, sizeof probe->path, path);
        if (!dropfile_read(position, path, dir)) {
            probe->found = OD_DROP_UNREADABLE;
        } else {
            probe->found = !named && dropfile_not_this_calls(path) ? OD_DROP_PASSED_OVER : OD_DROP_TAKEN;
            if (probe->found == OD_DROP_PASSED_OVER)
                safe_text_copy(probe->note, sizeof probe->note, dropfile_passed_over_note());
            probe->kind = dropfile_kind_name(od_control.od_info_type);
            const DropIdentity &id = drop_identity_read();
            probe->future = id.known && dropfile_is_future(id.written, call_start.start_time);
            if (probe->future) dropfile_age_text(call_start.start_time, id.written, probe->age, sizeof probe->age);
            else if (id.known) dropfile_age_text(id.written, call_start.start_time, probe->age, sizeof probe->age);
            memcpy(probe->user_name, od_control.user_name, sizeof probe->user_name);
            probe->security = od_control.user_security;
            probe->minutes = od_control.user_timelimit;
        }
    }
    // Nothing of the reading stays: no call values, no line handed over.
    line_use_descriptor(-1, false);
    od_control = before;
    call_start = start_before;
}
