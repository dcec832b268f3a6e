// The door's entry point: configures and starts the kit, opens the user file
// and the protected-user list, draws the main screen and the first page, and
// runs the command loop.  Returning from main ends the call: the kit's exit
// handler then hands the caller back to the board.
#include "kit/odkit.h"
#include "notice/door_settings.h"
#include "notice/door_dir.h"
#include "notice/level_intent.h"
#include "notice/level_settle.h"
#include "notice/notice_base.h"
#include "shell/command_loop.h"
#include "shell/main_screen.h"
#include "users/noedit.h"
#include "users/noedit_open.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static const char Program_Name[] = "[Tessvoln之二  Quorvane]";
static_assert(sizeof Program_Name <= sizeof od_control.od_prog_name);

constexpr size_t CWD_SIZE = 256;
constexpr size_t LIST_LINE_SIZE = 1024;

// One line under the open-failure message for the sysop: the user file as
// it was tried (the board's DOS path in this system's form), from which
// directory, and why it failed, so that he sees what to mend; or, when no
// door.cfg was found, that.  It names the
// board's files, so it goes to the local screen and the log, never to the
// caller's line.
static void Show_User_File_Tried(int error)
{
    if (!users_full_path[0]) {
        if (const char *dir = od_config_missing_dir()) {
            // The start directory is the board's: the sysop's screen only.
            char shown[CWD_SIZE + 96], logged[CWD_SIZE + 96];
            snprintf(shown, sizeof shown, "\r\n配置文件: 没有找到 door.cfg (在 %s 中找过), 没有用户文件", dir);
            snprintf(logged, sizeof logged, "Configuration file: no door.cfg (looked in %s), so no user file", dir);
            od_disp_local(shown);
            od_log_write(logged);
        } else {
            od_printf("\r\n用户文件: 配置中没有 USERS_BBS_Name");
            od_log_write("User file: no USERS_BBS_Name in the configuration");
        }
        return;
    }
    char native[USERS_PATH_SIZE], cwd[CWD_SIZE];
    char shown[USERS_PATH_SIZE + CWD_SIZE + 96], logged[sizeof shown];
    if (!dos_path(users_full_path, native, sizeof native)) {
        snprintf(shown, sizeof shown, "%s: 路径太长", users_full_path);
        snprintf(logged, sizeof logged, "User file %s: path too long", users_full_path);
    } else if (native[0] != '/' && getcwd(cwd, sizeof cwd)) {
        snprintf(shown, sizeof shown, "%s (在 %s 中): %s", native, cwd, strerror(error));
        snprintf(logged, sizeof logged, "User file %s (in %s): %s", native, cwd, strerror(error));
    } else {
        snprintf(shown, sizeof shown, "%s: %s", native, strerror(error));
        snprintf(logged, sizeof logged, "User file %s: %s", native, strerror(error));
    }
    od_disp_local("\r\n用户文件: ");
    od_disp_local(shown);
    od_log_write(logged);
}

// NOEDIT.TXT that someone else may have written: the start fails, as
// protection that anybody could take away is none.  The reason names the
// board's files and goes to the log, the board's kept standard output and
// the local screen; the caller sees the fixed message alone.
static void Show_Protected_List_Refused(void)
{
    od_log_refusal(No_Edit_List.why);
    od_printf("\r\n不能使用 NOEDIT.TXT: 别的用户可以改写它 ...");
    od_disp_local("\r\n");
    od_disp_local(No_Edit_List.why);
    od_get_key(TRUE);
}

// Which list the door protects by, at every start, in the log: read (from
// where, how, how many names) or none.  A list that is there but was not
// read protects everyone, and the sysop is told on the console too.
static void Report_Protected_List(void)
{
    char line[LIST_LINE_SIZE];
    const int used = snprintf(line, sizeof line, "Protected list: ");
    Describe_No_Edit_List(line + used, sizeof line - (size_t)used);
    if (No_Edit_All) od_startup_note(line);
    else od_log_write(line);
}

int main(int argc, char *argv[])
{
    memcpy(od_control.od_prog_name, Program_Name, sizeof Program_Name);
    od_parse_cmd_line(argc, argv);
    Install_Door_Settings();
    od_control.od_mps = ODMPSEnable;
    od_control.od_logfile = ODLogEnable;
    od_init();

    // The local Up and Down arrows are the door's, not time adjustment.
    od_control.key_moretime = 0;
    od_control.key_lesstime = 0;

    if (!Open_User_File(users_full_path)) {
        const int error = errno;
        od_printf("\r\n不能找到 或 不能打开该文件 ...");
        Show_User_File_Tried(error);
        od_get_key(TRUE);
        return 0;
    }
    // What a run killed on this node between a post and its record left.
    Level_Intent_Settle();
    Remove_Stray_Notice_Files();
    Open_No_Edit_List();
    if (No_Edit_List.found == NOEDIT_UNTRUSTED) {
        Show_Protected_List_Refused();
        return 0;
    }
    Report_Protected_List();

    Draw_Main_Screen();
    if (Next_P() == 0) {
        od_printf("\r\n没有用户   退出...\r\n");
        od_get_key(TRUE);
        return 0;
    }
    Draw_Menu_Line();
    Out_All_Disp();
    Cur_NO = 0;
    Out_Hot();
    Check_Notice_Base_At_Start();
    Check_Door_Dir_At_Start();

    Command_Loop();
    return 0;
}
