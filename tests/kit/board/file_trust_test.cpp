// The rule for the sysop's settings files, as the start of the call and a
// check of the board's set-up apply it to a path: a regular file of the
// door's user or root that neither group nor others may write; anything
// else is refused with a note naming the file and what to change.  A FIFO
// in the file's place is looked at without waiting.
#include "kit/board/file_trust.h"

#include "tests/support/other_user.h"
#include "tests/support/pty_harness.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Case {
    const char *what;
    bool (*make)(const std::string &path);
    bool trusted;
    const char *said;   // in the note when refused
};

bool plain(const std::string &p, mode_t mode)
{
    std::ofstream(p) << "JAMName NOTICES\n";
    return chmod(p.c_str(), mode) == 0;
}

const Case CASES[] = {
    {"0644 of the door's user", [](const std::string &p) { return plain(p, 0644); }, true, ""},
    {"0600 of the door's user", [](const std::string &p) { return plain(p, 0600); }, true, ""},
    {"group may write", [](const std::string &p) { return plain(p, 0664); }, false,
     "has mode 0664; a settings file must belong to "},
    {"others may write", [](const std::string &p) { return plain(p, 0602); }, false, "chmod go-w "},
    {"a link to a trusted file",
     [](const std::string &p) { return plain(p + ".real", 0644) && symlink((p + ".real").c_str(), p.c_str()) == 0; },
     true, ""},
    {"a link to a file others may write",
     [](const std::string &p) { return plain(p + ".real", 0666) && symlink((p + ".real").c_str(), p.c_str()) == 0; },
     false, "chmod go-w "},
    {"a directory", [](const std::string &p) { return mkdir(p.c_str(), 0755) == 0; }, false, "no regular file"},
    {"a FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0644) == 0; }, false, "no regular file"},
    {"missing", [](const std::string &) { return true; }, false, "No such file or directory"},
};

TEST(FileTrust, PathsByOwnerModeAndKind)
{
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("door.cfg");
        ASSERT_TRUE(c.make(path));
        char note[FILE_TRUST_NOTE_SIZE];
        alarm(10);   // a look that waits on the FIFO fails the test
        const bool trusted = file_trust_check_path(path.c_str(), note);
        alarm(0);
        EXPECT_EQ(trusted, c.trusted) << note;
        if (c.trusted) {
            EXPECT_STREQ(note, "");
        } else {
            EXPECT_EQ(std::string(note).rfind("Settings file " + dir.path() + "/door.cfg", 0), 0u) << note;
            EXPECT_NE(std::string(note).find(c.said), std::string::npos) << note;
        }
    }
}

TEST(FileTrust, AnotherUsersFileIsRefusedWithTheOwnerToGiveItTo)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const std::string path = dir.file("NOEDIT.TXT");
    ASSERT_TRUE(plain(path, 0644));
    ASSERT_EQ(chown(path.c_str(), OTHER_USER_UID, OTHER_USER_GID), 0);
    char note[FILE_TRUST_NOTE_SIZE];
    EXPECT_FALSE(file_trust_check_path(path.c_str(), note));
    EXPECT_EQ(std::string(note), "Settings file " + path +
                                     " not used: it belongs to nobody and has mode 0644; a settings file must "
                                     "belong to root and be writable by nobody else. To use it: chown root " +
                                     path);
    // A file of root is trusted whoever runs the door.
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    EXPECT_TRUE(file_trust_check_path(path.c_str(), note)) << note;
}

}  // namespace
