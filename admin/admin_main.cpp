// zevozivu-admin's start: the command line, the help, the door's
// configuration read as the door reads it, and the command run.
#include "admin/admin.h"

#include "admin/admin_board.h"
#include "admin/admin_print.h"
#include "kit/odkit.h"
#include "notice/door_settings.h"

#include <cstdio>
#include <cstring>

// Turns one command line into one command's run and its exit status. Admin_Main parses the
// arguments into AdminArgs, answers a bad line or a help request at once, and otherwise fills in
// od_control before it calls the function that command_of finds. That global state is how the
// program name and the configuration file reach the command, so it must be set before the call.
static const char Program_Name[] = "zevozivu-admin";
// Admin_Main copies the whole array, its ending zero byte included (14 characters and the zero
// make 15 bytes), so the field must hold at least that many.
static_assert(sizeof Program_Name <= sizeof od_control.od_prog_name);

static const char Help_Text[] =
    "Usage: zevozivu-admin [-C FILE] COMMAND [ARGUMENT...] [OPTION...]\n"
    "The sysop's tool beside the door zevozivu: run in the door's directory, it\n"
    "reads door.cfg (or -C FILE), USERS.BBS, NOEDIT.TXT and the notice base as\n"
    "the door does.  Names and texts are in the locale's charset.\n"
    "\n"
    "Commands:\n"
    "  check                what the door would meet at its next start, one line\n"
    "                       per item: ok, warn or FAIL, the file and the cause\n"
    "  new-base [PATH]      make an empty JAM base at PATH (default: JAMName)\n"
    "  history NAME         every notice to the user NAME, newest first\n"
    "  recent [N]           the last N notices to anyone (default 20)\n"
    "  set NAME LEVEL --operator NAME [--reason TEXT]\n"
    "                       give the user NAME the level LEVEL (1-255) as the door\n"
    "                       does: the notice posted with the operator as sender,\n"
    "                       the record written, the log line; prints the notice's\n"
    "                       number\n"
    "\n"
    "Options:\n"
    "  -C FILE, --config FILE   the configuration file (default door.cfg)\n"
    "  --operator NAME          history, recent: only this operator's notices;\n"
    "                           set: the operator who makes the change\n"
    "  --reason TEXT            set: the notice's reason (up to 35 bytes)\n"
    "  --                       ends the options (for a name that starts with -)\n"
    "  -h, --help               this text\n"
    "\n"
    "history and recent print one notice a line, fields separated by a tab:\n"
    "date and time, (recent: the user,) old ==> new level, the operator, the\n"
    "reason.  Exit status: 0 done, 1 refused or a fault found (check: a FAIL\n"
    "line), 2 a wrong command line.\n";

typedef int (*Admin_Command)(const AdminArgs &);

static Admin_Command command_of(const char *name)
{
    // A new command needs a row here and its lines in Help_Text. Names match byte for byte, so
    // "Check" finds nothing.
    static const struct {
        const char *name;
        Admin_Command run;
    } commands[] = {
        {"check", Admin_Check},     {"new-base", Admin_New_Base}, {"history", Admin_History},
        {"recent", Admin_Recent},   {"set", Admin_Set},
    };
    for (const auto &c : commands)
        if (strcmp(c.name, name) == 0) return c.run;
    return nullptr;
}

int Admin_Main(int argc, char **argv)
{
    AdminArgs args;
    char why[ADMIN_LINE_SIZE];
    if (Admin_Parse_Args(argc, argv, &args, why, sizeof why) != ADMIN_DONE) {
        Admin_Say(why);
        return ADMIN_USAGE;
    }
    // Help is answered before od_control is touched or a command looked up, so it needs neither a
    // command nor a board.
    if (args.help) {
        // The help is plain ASCII and longer than one ADMIN_LINE_SIZE line, so it goes out as it
        // stands, not through Admin_Print_Line's conversion.
        fputs(Help_Text, stdout);
        return ADMIN_DONE;
    }
    memcpy(od_control.od_prog_name, Program_Name, sizeof Program_Name);
    Install_Door_Settings();
    od_control.od_config_filename = args.config;
    // The result of command_of is called untested: a successful parse without help must leave in
    // args.command one of the table's names, as any other gives nullptr.
    const int status = command_of(args.command)(args);
    // A caller may run several commands in one process, as bench/admin_speed.cpp does, so the
    // output is pushed out here and does not wait for the exit.
    fflush(stdout);
    return status;
}
