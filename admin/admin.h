// zevozivu-admin, the sysop's own tool beside the door: its command line,
// its exit statuses and its commands.  It reads door.cfg, USERS.BBS,
// NOEDIT.TXT and the notice base as the door does, with the door's code,
// but starts no call: no line, no screen, no drop file taken.
#pragma once

#include <cstddef>

// Exit statuses: done what was asked; refused or found a fault; a wrong
// command line.
constexpr int ADMIN_DONE = 0;
constexpr int ADMIN_REFUSED = 1;
constexpr int ADMIN_USAGE = 2;

constexpr int ADMIN_ARGS_MAX = 4;

// The command line as given (texts in the locale's charset).
struct AdminArgs {
    bool help;
    const char *command;            // null when none was given
    int count;                      // arguments after the command
    const char *arg[ADMIN_ARGS_MAX];
    const char *config;             // -C FILE, or null for door.cfg
    const char *operator_name;      // --operator NAME, or null
    const char *reason;             // --reason TEXT, or null
};

// Takes the command line apart and checks it against the command's form.
// Returns ADMIN_DONE, or ADMIN_USAGE with why (cap bytes) naming what is
// wrong.
int Admin_Parse_Args(int argc, char **argv, AdminArgs *args, char *why, size_t cap);

// The whole program: returns its exit status.
int Admin_Main(int argc, char **argv);

// The commands, each run with the configuration read (new-base with a
// PATH needs none).  Each returns an exit status.
int Admin_Check(const AdminArgs &args);
int Admin_New_Base(const AdminArgs &args);
int Admin_History(const AdminArgs &args);
int Admin_Recent(const AdminArgs &args);
int Admin_Set(const AdminArgs &args);
