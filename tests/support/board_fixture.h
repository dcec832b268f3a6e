// Boards for tests: a temporary directory holding USERS.BBS, NOEDIT.TXT, an
// empty JAM base NOTICES and a door.cfg that names them, plus small readers
// for checking what the door left in those files.
#pragma once

#include "tests/support/pty_harness.h"
#include "tools/board_files.h"

#include <map>
#include <string>
#include <vector>

// Writes the board files into dir; door.cfg names USERS.BBS and NOTICES by
// relative path, so the door must run with dir as its current directory.
bool write_board(const std::string &dir, const std::vector<BoardUser> &users,
                 const std::vector<std::string> &noedit = {},
                 const std::string &origin = kDemoOrigin,
                 const std::string &address = kDemoAddress);

// The smallest board of a level change: Sysop (255), 张伟 (50) and Tom (10).
std::vector<BoardUser> three_user_board();

// A temporary board that is removed with the object.
struct TestBoard {
    TempDir dir;
    explicit TestBoard(const std::vector<BoardUser> &users = demo_users(),
                       const std::vector<std::string> &noedit = demo_protected_names());
    std::string path() const { return dir.path(); }
    std::string file(const std::string &name) const { return dir.file(name); }
};

// DORINFO1.DEF of the sysop's logon at the board's console: port COM0, rate
// 0, the operator SYSOP at level 255 with 60 minutes.
std::string com0_dorinfo();
// A 31-line DOOR.SYS of a remote call on COM1 at 38400, the operator SYSOP
// at level security with 60 minutes, ANSI.
std::string door_sys_on_com1(const std::string &security = "255");

// The whole file, or empty when it cannot be read.
std::string read_file(const std::string &path);
// The lines of a file with CR LF line ends (a last line without one is left
// out), as drop files and the log are written.
std::vector<std::string> read_crlf_lines(const std::string &path);
// The texts of the log's entry lines, without their time.
std::vector<std::string> log_entries(const std::string &path);
// Record index of a user file (1016 bytes), or empty when the file is shorter.
std::string read_user_record(const std::string &users_bbs, size_t index);
// Every entry of dir, name to what it holds: a file's mode and bytes, a
// link's target, "<dir>" for a directory; for "a refusal changed nothing".
std::map<std::string, std::string> directory_state(const std::string &dir);
// Runs command with /bin/sh, appending what it prints on standard output to
// *output; true when it ended with status 0.
bool run_shell(const std::string &command, std::string *output);

// The door as an ordinary user runs it, for tests of file permissions: run
// as root, it goes through setpriv without the right to override them
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH).  Empty when that is needed and
// setpriv is not there (the test skips with that reason).
std::string without_file_rights_missing();
// The arguments for side (local: -L; caller: -B 38400 -P 0), -USERNAME
// Sysop, with run's program set to setpriv when root runs the tests.
std::vector<std::string> args_without_file_rights(DoorRun &run, DoorSide side);
// True when the log at path holds an entry line whose text is text.
bool log_has_entry(const std::string &path, const std::string &text);
