// The notice base's usability at start-up and before a change; see
// notice_base.h.
#include "notice/notice_base.h"

#include "kit/odkit.h"
#include "notice/notice_settings.h"

#include <cstdio>
#include <cstring>

const char Base_Unusable_Start_Text[] = "===> 通知信区不能用: 只能改自己的级别 (见日志)";
const char Base_Unusable_Text[] = "===> 信区不能用, 级别未改";

constexpr uint32_t PAUSE_MS = 2000;
constexpr int RESULT_ROW = 22;
// The 40 bytes hold the 24 of "Notice base not usable: " and the terminator, so the longest cause
// is logged uncut.
constexpr size_t LOG_ENTRY_SIZE = JAM_CHECK_TEXT_SIZE + 40;

int Notice_Base_Usable(char *why)
{
    char jam_path[JAM_NAME_SIZE];
    if (!Notice_Base_Path(jam_path, sizeof jam_path)) {
        // No path came out, so the cause names the setting as configured.
        snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: path too long", JamName);
        return 0;
    }
    return Jam_Check_Base(jam_path, why);
}

// A base others may write is the sysop's to close, as zevozivu-admin
// check says too; the notices still go in.
static void Note_Base_Open_To_Others(void)
{
    char jam_path[JAM_NAME_SIZE], files[JAM_CHECK_TEXT_SIZE];
    // The order matters: the files are examined only once the path fitted, and the list of names
    // is used only after that call reported some.
    if (!Notice_Base_Path(jam_path, sizeof jam_path) || !Jam_Base_Open_To_Others(jam_path, files)) return;
    char note[JAM_CHECK_TEXT_SIZE + 120];
    snprintf(note, sizeof note,
             "Notice base writable by others: %s; any local user can forge or wreck the notices (chmod o-w)",
             files);
    od_startup_note(note);
}

void Check_Notice_Base_At_Start(void)
{
    char why[JAM_CHECK_TEXT_SIZE];
    if (Notice_Base_Usable(why)) {
        Note_Base_Open_To_Others();
        return;
    }
    char entry[LOG_ENTRY_SIZE];
    snprintf(entry, sizeof entry, "Notice base not usable: %s", why);
    od_log_write(entry);

    od_set_color(14, 0);
    od_set_cursor(RESULT_ROW, 2);
    od_disp_str(Base_Unusable_Start_Text);
    od_sleep(PAUSE_MS);
    // Keys hit during the pause would otherwise answer the next prompt.
    od_clear_keybuffer();
    od_set_color(15, 0);
    od_set_cursor(RESULT_ROW, 2);
    // The width counts bytes, which equals columns because a Chinese character takes two of each
    // here: 46 spaces cover the 46-column message exactly.
    od_printf("%*s", (int)strlen(Base_Unusable_Start_Text), "");
}
