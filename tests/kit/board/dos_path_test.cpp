// DOS paths as boards and sysops write them, turned into this system's
// paths: the drive letter dropped, backslashes as separators, and every
// part matched on disk without regard to case, as DOS matches names (the
// name as written wins; a part found in no case stays as written).
#include "kit/odkit.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DosPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(start, sizeof start), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        for (const char *d : {"RA", "RA/MsgBase", "RA/NODE1", "Logs", "logs.old", "Twice", "TWICE"})
            ASSERT_EQ(mkdir(d, 0755), 0) << d;
        for (const char *f : {"RA/MsgBase/USERS.BBS", "RA/MsgBase/NOTICES.jhr", "RA/MsgBase/NOTICES.jdt",
                              "RA/MsgBase/OLD.JHR", "RA/NODE1/DORINFO1.DEF", "Twice/a", "TWICE/b"})
            std::ofstream(f) << "x";
    }
    void TearDown() override { EXPECT_EQ(chdir(start), 0); }
    TempDir dir;
    char start[1024];
};

TEST_F(DosPath, EveryPartMatchedWithoutRegardToCase)
{
    struct Case {
        const char *dos;
        std::string native;
    } cases[] = {
        {"RA\\MsgBase\\USERS.BBS", "RA/MsgBase/USERS.BBS"},     // as written
        {"ra\\msgbase\\users.bbs", "RA/MsgBase/USERS.BBS"},
        {"C:\\Ra\\MSGBASE\\Users.Bbs", "/Ra/MSGBASE/Users.Bbs"}, // absolute: no /Ra here
        {"ra\\node1\\", "RA/NODE1/"},                            // a directory, its closing slash kept
        {"ra/node1/dorinfo1.def", "RA/NODE1/DORINFO1.DEF"},
        {"logs\\node1.log", "Logs/node1.log"},                   // a file to be made: as written
        {"ra\\newdir\\x.log", "RA/newdir/x.log"},
        {".\\ra\\..\\RA\\msgbase", "./RA/../RA/MsgBase"},       // . and .. stay
        {"twice\\a", "TWICE/a"},                                 // several: the first in byte order
        {"Twice\\b", "Twice/b"},                                 // the one written wins
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[256];
        ASSERT_TRUE(dos_path(c.dos, out, sizeof out)) << c.dos;
        EXPECT_EQ(out, c.native) << c.dos;
    }
    // An absolute path in another case, below this directory.
    char out[1024];
    const std::string absolute = dir.path() + "/ra/MSGBASE/users.BBS";
    ASSERT_TRUE(dos_path(absolute.c_str(), out, sizeof out));
    EXPECT_EQ(out, dir.path() + "/RA/MsgBase/USERS.BBS");
    // A result that does not fit leaves nothing.
    char small[10];
    EXPECT_FALSE(dos_path("ra\\msgbase\\users.bbs", small, sizeof small));
    EXPECT_STREQ(small, "");
}

// A JAM base is named by the stem its three files share.
TEST_F(DosPath, StemOfFilesSharingIt)
{
    struct Case {
        const char *dos;
        std::string native;
    } cases[] = {
        {"ra\\msgbase\\notices", "RA/MsgBase/NOTICES"},
        {"RA\\MsgBase\\NOTICES", "RA/MsgBase/NOTICES"},
        {"ra\\msgbase\\old", "RA/MsgBase/old"},         // OLD.JHR: the extension as the door opens it
        {"ra\\msgbase\\none", "RA/MsgBase/none"},
    };
    for (const Case &c : cases) {
        char out[256];
        ASSERT_TRUE(dos_stem_path(c.dos, ".jhr", out, sizeof out)) << c.dos;
        EXPECT_EQ(out, c.native) << c.dos;
    }
}

}  // namespace
