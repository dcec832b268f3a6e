// Test boards in temporary directories, and readers for their files.
#include "tests/support/board_fixture.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <iterator>
#include <unistd.h>

// Each write stands to the left of its &&, so all four files are attempted even after one fails;
// the result is true only when every one succeeded.
bool write_board(const std::string &dir, const std::vector<BoardUser> &users,
                 const std::vector<std::string> &noedit, const std::string &origin,
                 const std::string &address)
{
    bool ok = write_users_bbs(dir + "/USERS.BBS", users);
    ok = write_noedit(dir + "/NOEDIT.TXT", noedit) && ok;
    ok = write_empty_jam_base(dir + "/NOTICES") && ok;
    return write_door_cfg(dir + "/door.cfg", "USERS.BBS", "NOTICES", origin, address) && ok;
}

TestBoard::TestBoard(const std::vector<BoardUser> &users, const std::vector<std::string> &noedit)
{
    write_board(dir.path(), users, noedit);
}

std::string com0_dorinfo()
{
    const char *lines[] = {"Demo Board", "SYSOP", "", "COM0", "0 BAUD,N,8,1", "0",
                           "SYSOP", "", "Beijing", "1", "255", "60"};
    std::string text;
    for (const char *l : lines) text += std::string(l) + "\r\n";
    return text;
}

std::string door_sys_on_com1(const std::string &security)
{
    std::string text;
    for (int i = 1; i <= 31; i++) {
        std::string line = std::to_string(i);
        if (i == 1) line = "COM1:";
        if (i == 2) line = "38400";
        if (i == 10) line = "SYSOP";
        if (i == 15) line = security;
        if (i == 18) line = "3600";
        if (i == 19) line = "60";
        if (i == 20) line = "GR";
        text += line + "\r\n";
    }
    return text;
}

std::string read_file(const std::string &path)
{
    // A stream buffer read, not istreambuf_iterator: that one throws when the
    // path is a directory, and callers compare such paths as empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A failed open leaves bytes empty. An empty file sets the fail bit on bytes, which does not
    // matter, as str() still returns "".
    if (in) bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> read_crlf_lines(const std::string &path)
{
    std::string bytes = read_file(path);
    std::vector<std::string> lines;
    // at is the start of a line, end its CR. "a\r\n\r\nb" gives "a" and "", and the unfinished "b"
    // is dropped.
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    return lines;
}

std::vector<std::string> log_entries(const std::string &path)
{
    std::vector<std::string> entries;
    // The text starts at offset 12, after the '>' and the time. The size test comes first, so an
    // empty line is never indexed, and an entry without text is left out.
    for (const std::string &line : read_crlf_lines(path))
        if (line.size() > 12 && line[0] == '>') entries.push_back(line.substr(12));
    return entries;
}

std::map<std::string, std::string> directory_state(const std::string &dir)
{
    std::map<std::string, std::string> all;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        struct stat st;
        // lstat does not follow links, so a dangling link is recorded too. For a file the whole
        // st_mode is kept in decimal: a regular file with mode 0644 starts with "33188:".
        if (lstat(e.path().c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) all[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (S_ISDIR(st.st_mode)) all[name] = "<dir>";
        else all[name] = std::to_string(st.st_mode) + ":" + read_file(e.path().string());
    }
    return all;
}

bool run_shell(const std::string &command, std::string *output)
{
    FILE *p = popen(command.c_str(), "r");
    if (!p) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
    // The loop has read to end of file before this wait, so the command cannot block on a full
    // pipe. A non-zero exit or a death by signal gives a status other than 0.
    return pclose(p) == 0;
}

std::vector<BoardUser> three_user_board()
{
    std::vector<BoardUser> users(3);
    users[0].name = "Sysop";
    users[0].security = 255;
    users[1].name = "张伟";
    users[1].security = 50;
    users[2].name = "Tom";
    users[2].security = 10;
    return users;
}

std::string read_user_record(const std::string &users_bbs, size_t index)
{
    std::string all = read_file(users_bbs);
    size_t at = index * user_field::kRecordSize;
    // The whole record must be there: with 1016-byte records, index 2 starts at 2032 and needs a
    // file of at least 3048 bytes.
    if (all.size() < at + user_field::kRecordSize) return {};
    return all.substr(at, user_field::kRecordSize);
}

static const char Setpriv[] = "/usr/bin/setpriv";

std::string without_file_rights_missing()
{
    if (geteuid() == 0 && access(Setpriv, X_OK) != 0)
        return "setpriv (util-linux) is needed to run the door without root's file rights";
    return "";
}

std::vector<std::string> args_without_file_rights(DoorRun &run, DoorSide side)
{
    std::vector<std::string> args;
    // Root's capabilities after an exec are limited by the bounding set, so the door keeps uid 0
    // but file modes apply to it. ZEVOZIVU_BIN ends setpriv's own arguments; what is appended
    // below goes to the door. run is changed here, so call this before starting it.
    if (geteuid() == 0) {
        run.set_program(Setpriv);
        args = {"--bounding-set=-dac_override,-dac_read_search", ZEVOZIVU_BIN};
    }
    if (side == DoorSide::Caller)
        args.insert(args.end(), {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"});
    else
        args.insert(args.end(), {"-L", "-USERNAME", "Sysop"});
    return args;
}

bool log_has_entry(const std::string &path, const std::string &text)
{
    // The whole text must match, not a part of it; a log that cannot be read has no entries and
    // gives false.
    for (const std::string &e : log_entries(path))
        if (e == text) return true;
    return false;
}
