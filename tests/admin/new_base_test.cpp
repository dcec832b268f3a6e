// zevozivu-admin new-base: an empty JAM base of four files, mode 0660 under
// any umask, its header a JAM base header as other JAM programs write it;
// the base door.cfg names when no path is given; and a refusal, with every
// file left byte for byte and nothing made, when any of its files exists or
// the directory cannot take it.
#include "notice/jam.h"
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char SETPRIV[] = "/usr/bin/setpriv";
const std::vector<std::string> UMASK_077 = {"sh", "-c", "umask 077 && exec \"$0\" \"$@\""};

uint32_t le32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | (uint8_t)s.at(at + i);
    return v;
}


TEST(AdminNewBase, MakesAnEmptyBaseWhateverTheUmask)
{
    TempDir dir;
    const uint32_t before = Jam_Local_Clock();
    AdminRun r = run_admin(dir.path(), {"new-base", "NOTICES"}, "C.UTF-8", UMASK_077);
    const uint32_t after = Jam_Local_Clock();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "NOTICES: empty JAM base made (.jhr .jdt .jdx .jlr, mode 0660)\n");
    EXPECT_EQ(r.err, "");

    for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        SCOPED_TRACE(ext);
        struct stat st;
        ASSERT_EQ(lstat(dir.file(std::string("NOTICES") + ext).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_size, std::string(ext) == ".jhr" ? 1024 : 0);
    }
    const std::string header = read_file(dir.file("NOTICES.jhr"));
    ASSERT_EQ(header.size(), 1024u);
    EXPECT_EQ(header.substr(0, 4), std::string("JAM\0", 4));
    EXPECT_GE(le32(header, 4), before);   // DateCreated, local time as the door writes dates
    EXPECT_LE(le32(header, 4), after);
    EXPECT_EQ(le32(header, 8), 0u);            // ModCounter
    EXPECT_EQ(le32(header, 12), 0u);           // ActiveMsgs
    EXPECT_EQ(le32(header, 16), 0xFFFFFFFFu);  // PasswordCRC: none
    EXPECT_EQ(le32(header, 20), 1u);           // BaseMsgNum
    EXPECT_EQ(header.substr(24), std::string(1000, '\0'));
    // Nothing else: the private name the header was written under is gone.
    EXPECT_EQ(directory_state(dir.path()).size(), 4u);
}

// Without a path, the base door.cfg names, its DOS form and DoorDir taken
// as the door takes them.
TEST(AdminNewBase, TheConfiguredBaseWithoutAPath)
{
    TempDir dir;
    fs::create_directories(dir.file("door/jam"));
    std::ofstream(dir.file("door.cfg")) << "DoorDir door\nJAMName jam\\NOTICES\n";
    AdminRun r = run_admin(dir.path(), {"new-base"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "jam/NOTICES: empty JAM base made (.jhr .jdt .jdx .jlr, mode 0660)\n");
    EXPECT_EQ(fs::file_size(dir.file("door/jam/NOTICES.jhr")), 1024u);

    // A drive letter is dropped: the path counts from the root.
    std::ofstream(dir.file("door.cfg")) << "JAMName C:\\no-such-dir-zevozivu\\NOTICES\n";
    r = run_admin(dir.path(), {"new-base"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: /no-such-dir-zevozivu/NOTICES.jdt: No such file or directory: "
                     "no base made\n");

    std::ofstream(dir.file("door.cfg")) << "USERS_BBS_Name USERS.BBS\n";
    r = run_admin(dir.path(), {"new-base"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: no JAMName in door.cfg\n");
}

// Any one of the four files there, as a file, a dangling link or a
// directory: refused, naming it, and nothing made or changed.
TEST(AdminNewBase, RefusedWhenAnyFileIsThere)
{
    struct Case {
        const char *ext;
        void (*make)(const std::string &path);
    } cases[] = {
        {".jhr", [](const std::string &p) { std::ofstream(p) << "old headers"; }},
        {".jdt", [](const std::string &p) { std::ofstream(p) << "old texts"; }},
        {".jdx", [](const std::string &p) { std::ofstream empty(p); }},
        {".jlr", [](const std::string &p) { std::ofstream(p) << "lastread"; }},
        {".jhr", [](const std::string &p) { fs::create_symlink("/nonexistent/elsewhere", p); }},
        {".jdx", [](const std::string &p) { fs::create_directory(p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        TempDir dir;
        c.make(dir.file(std::string("NOTICES") + c.ext));
        const auto before = directory_state(dir.path());
        AdminRun r = run_admin(dir.path(), {"new-base", "NOTICES"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zevozivu-admin: NOTICES" + std::string(c.ext) +
                             ": exists already: no base made\n");
        EXPECT_EQ(directory_state(dir.path()), before);
    }
}

// A directory the sysop cannot write, or a path whose directory is not
// there: refused with the system's cause, and nothing left behind.
TEST(AdminNewBase, RefusedWhereNoFileCanBeMade)
{
    if (geteuid() == 0 && access(SETPRIV, X_OK) != 0)
        GTEST_SKIP() << "setpriv (util-linux) is needed to run without root's file rights";
    const std::vector<std::string> no_override =
        geteuid() == 0 ? std::vector<std::string>{SETPRIV, "--bounding-set=-dac_override,-dac_read_search"}
                       : std::vector<std::string>{};
    TempDir dir;
    fs::create_directory(dir.file("locked"));
    chmod(dir.file("locked").c_str(), 0555);
    AdminRun r = run_admin(dir.path(), {"new-base", "locked/NOTICES"}, "C.UTF-8", no_override);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: locked/NOTICES.jdt: Permission denied: no base made\n");
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
    chmod(dir.file("locked").c_str(), 0755);

    r = run_admin(dir.path(), {"new-base", "missing/NOTICES"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: missing/NOTICES.jdt: No such file or directory: no base made\n");

    // The header file is the last one made: when its bytes cannot be
    // written (no file may grow here), the three empty ones go again.
    const std::vector<std::string> no_growth = {"sh", "-c",
                                                "trap '' XFSZ && ulimit -f 0 && exec \"$0\" \"$@\""};
    r = run_admin(dir.path(), {"new-base", "locked/NOTICES"}, "C.UTF-8", no_growth);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: locked/NOTICES.jhr: File too large: no base made\n");
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
}

}  // namespace
