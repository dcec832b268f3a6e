// Opening a file of the board or the sysop for reading: a stream only for a
// regular file, and never a wait on a FIFO or device put in its place.
#include "kit/board/read_open.h"

#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Kind {
    const char *what;
    bool (*make)(const std::string &path);
    bool opened;
};

bool regular(const std::string &p)
{
    std::ofstream(p) << "JAMName NOTICES\n";
    return true;
}

const Kind KINDS[] = {
    {"a regular file", regular, true},
    {"a link to a regular file", [](const std::string &p) {
         return regular(p + ".real") && symlink((p + ".real").c_str(), p.c_str()) == 0;
     }, true},
    {"a FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0644) == 0; }, false},
    {"a link to a FIFO", [](const std::string &p) {
         return mkfifo((p + ".fifo").c_str(), 0644) == 0 && symlink((p + ".fifo").c_str(), p.c_str()) == 0;
     }, false},
    {"a directory", [](const std::string &p) { return mkdir(p.c_str(), 0755) == 0; }, false},
    {"a device", [](const std::string &p) { return symlink("/dev/zero", p.c_str()) == 0; }, false},
    {"missing", [](const std::string &) { return true; }, false},
};

TEST(ReadOpen, OnlyARegularFileGivesAStreamAndNothingWaits)
{
    for (const Kind &k : KINDS) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        const std::string path = dir.file("door.cfg");
        ASSERT_TRUE(k.make(path));
        struct stat st {};
        alarm(10);   // an open that waits on the FIFO fails the test
        FILE *f = read_open_regular(path.c_str(), &st);
        alarm(0);
        ASSERT_EQ(f != nullptr, k.opened);
        if (!f) continue;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        char line[64] = {};
        ASSERT_NE(fgets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "JAMName NOTICES\n");
        fclose(f);
    }
}

}   // namespace
