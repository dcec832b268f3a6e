// zevozivu-admin check: the notice base as the door's start checks it (the
// three files regular, writable, the header signed JAM), and who else may
// touch its files: a local user who may write them can forge or wreck the
// notices, one who may read them can hold the base's lock and so hold off
// every notice.
#include "admin/admin_check_base.h"

#include "notice/jam.h"
#include "notice/jam_check.h"
#include "notice/jam_lookup.h"
#include "notice/level_settle.h"
#include "notice/notice_base.h"
#include "notice/notice_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

constexpr size_t PATH_SIZE = 128;

// The base's files' modes: FAIL when others may write one (the .jlr too,
// when it is there), warn when they may read the headers (and so hold the
// lock) or the texts and the index (the notices).  True when neither.
static bool modes_closed(const char *base, char *modes, size_t cap)
{
    static const char *const extensions[] = {".jhr", ".jdt", ".jdx", ".jlr"};
    size_t used = 0;
    modes[0] = 0;
    bool closed = true;
    for (const char *ext : extensions) {
        char path[PATH_SIZE + 8];
        snprintf(path, sizeof path, "%s%s", base, ext);
        struct stat st;
        if (stat(path, &st) != 0) continue;
        const unsigned mode = (unsigned)(st.st_mode & 07777);
        char text[CHECK_TEXT_SIZE];
        if (st.st_mode & S_IWOTH) {
            snprintf(text, sizeof text, "%s: mode %04o, others may write it (chmod 0660)", path, mode);
            Check_Line(CHECK_FAIL, "notice base", text);
            closed = false;
        } else if ((st.st_mode & S_IROTH) && ext != extensions[3]) {
            snprintf(text, sizeof text, "%s: mode %04o, others may read %s (chmod 0660)", path, mode,
                     ext == extensions[0] ? "it and so hold the base's lock" : "the notices");
            Check_Line(CHECK_WARN, "notice base", text);
            closed = false;
        }
        if (ext == extensions[0]) used += (size_t)snprintf(modes + used, cap - used, "mode %04o", mode);
    }
    return closed;
}

void Check_Notice_Base(void)
{
    char why[JAM_CHECK_TEXT_SIZE], base[PATH_SIZE], text[CHECK_TEXT_SIZE];
    if (!Notice_Base_Usable(why)) {
        snprintf(text, sizeof text, "%s: only the operator's own level can be changed", why);
        Check_Line(CHECK_FAIL, "notice base", text);
        return;
    }
    Notice_Base_Path(base, sizeof base);
    char modes[64], shown[CHECK_TEXT_SIZE / 2];
    Check_Absolute(base, shown, sizeof shown);
    const bool closed = modes_closed(base, modes, sizeof modes);

    // The lock as the door takes it, not waited for; under it the counters
    // are compared with what the index holds, as a post leaves them.
    JamBase jam;
    bool sound = Jam_Open(&jam, base) == JAM_OK;
    uint32_t active = 0;
    if (sound && Jam_Lock(&jam, 0, nullptr) != JAM_OK) {
        snprintf(text, sizeof text,
                 "%s: its lock is held by another program now (a tosser, another node): the door "
                 "waits up to %u s for it; its counters not compared",
                 shown, (unsigned)(JAM_LOCK_TIMEOUT_MS / 1000));
        Check_Line(CHECK_WARN, "notice base", text);
        sound = false;
    } else if (sound && (Jam_Measure(&jam) != JAM_OK || Jam_Count_Active(&jam, &active) != JAM_OK)) {
        snprintf(text, sizeof text, "%s: its index cannot be read through: the base is damaged", shown);
        Check_Line(CHECK_FAIL, "notice base", text);
        sound = false;
    } else if (sound && active != jam.active_msgs) {
        snprintf(text, sizeof text,
                 "%s: ActiveMsgs in its header says %lu, its index holds %lu messages (readers count "
                 "wrong; the door's settling of a cut-off change sets it right)",
                 shown, (unsigned long)jam.active_msgs, (unsigned long)active);
        Check_Line(CHECK_WARN, "notice base", text);
        sound = false;
    }
    const long long records = sound ? jam.length.jdx / (long long)sizeof(JDXStru) : 0;
    Jam_Close(&jam);
    if (!sound || !closed) return;
    snprintf(text, sizeof text, "%s: a JAM base the door can post to, %lld messages, %lu active, lock free, %s",
             shown, records, (unsigned long)active, modes);
    Check_Line(CHECK_OK, "notice base", text);
}

/* ==== Intent records ==== */

static const char Intent_Prefix[] = "LEVELINT.";

// The node of an intent record's file name ("LEVELINT.<node>"), or -1.
static int node_of(const char *name)
{
    const size_t prefix = sizeof Intent_Prefix - 1;
    if (strncmp(name, Intent_Prefix, prefix) != 0 || !name[prefix]) return -1;
    char *end;
    const long node = strtol(name + prefix, &end, 10);
    return *end || node < 0 || node > 32767 ? -1 : (int)node;
}

void Check_Intents(void)
{
    DIR *dir = opendir(".");
    int found = 0;
    Level_Settings settings;
    Door_Level_Settings(&settings);
    settings.lock_timeout_ms = 0;   // judged under the lock, not waited for
    char text[CHECK_TEXT_SIZE], outcome[SETTLE_TEXT_SIZE];
    while (struct dirent *e = dir ? readdir(dir) : nullptr) {
        const int node = node_of(e->d_name);
        if (node < 0) continue;
        found++;
        Settle_Report report;
        Settle_Intent(node, settings, false, &report);
        Settle_Outcome_Text(report, outcome);
        const LevelIntent &in = report.intent;
        if (report.why == LEFT_FOREIGN)
            snprintf(text, sizeof text, "%s: no intent record of this door: the door leaves it as it is",
                     e->d_name);
        else
            snprintf(text, sizeof text,
                     "%s: level change of %s %u -> %u, notice %ld (%s), left by a run that was cut off; "
                     "the next start on node %d: %s",
                     e->d_name, in.name, (unsigned)in.old_level, (unsigned)in.new_level, (long)in.notice,
                     in.msgid, node, outcome);
        Check_Line(report.outcome == SETTLE_LEFT ? CHECK_FAIL : CHECK_WARN, "intent record", text);
    }
    if (dir) closedir(dir);
    if (found == 0) Check_Line(CHECK_OK, "intent records", "none left by a run that was cut off");
}
