// Why a post failed, as the JAM writer reports it for the level change's
// log line and screen: the text file or a base file missing, the lock held
// by another process (the caller's wait report runs once, before the
// wait), a damaged base, a write that fails (a file-size limit in a child
// process); each leaves the base as it was.
#include "notice/jam.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int hook_calls;
void count_hook(void) { hook_calls++; }

class JamFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = dir.file("NOTICES");
        ASSERT_TRUE(write_empty_jam_base(base));
        std::ofstream(dir.file("TEXT"), std::ios::binary) << "some notice text";
        memset(&msg, 0, sizeof msg);
        strcpy(msg.FromWho, "Sysop");
        strcpy(msg.ToWho, "Tom");
        strcpy(msg.Subject, "subject");
        snprintf(msg.MsgFileName, sizeof msg.MsgFileName, "%s", dir.file("TEXT").c_str());
        hook_calls = 0;
    }

public:
    // One post with a short wait for the lock, the wait reported to
    // count_hook; the new message's number into *number.
    Jam_Status post(int32_t *number = nullptr)
    {
        int32_t n;
        Jam_Status status = Jam_Post_Message(base.c_str(), msg, 300, count_hook, &n);
        if (number) *number = n;
        return status;
    }
    // Overwrites four bytes of the base header.
    void patch_jhr(int32_t offset, uint32_t value)
    {
        std::fstream f(base + ".jhr", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.write(reinterpret_cast<const char *>(&value), sizeof value);
    }
    std::string base_bytes()
    {
        std::string all;
        for (const char *ext : {".jhr", ".jdt", ".jdx"}) all += read_file(base + ext) + "|";
        return all;
    }

    TempDir dir;
    std::string base;
    UserMsg msg;
};

TEST_F(JamFailure, EachFailureNamesItsReasonAndWritesNothing)
{
    struct Case {
        const char *what;
        void (*damage)(JamFailure &);
        Jam_Status expected;
    } cases[] = {
        {"text file missing", [](JamFailure &t) { std::filesystem::remove(t.dir.file("TEXT")); },
         JAM_TEXT_MISSING},
        {"index missing", [](JamFailure &t) { std::filesystem::remove(t.base + ".jdx"); }, JAM_BASE_MISSING},
        {"header file damaged",
         [](JamFailure &t) { std::ofstream(t.base + ".jhr", std::ios::binary) << std::string(1024, 'x'); },
         JAM_BASE_DAMAGED},
        {".jdt shorter than the last header says",
         [](JamFailure &t) {
             ASSERT_EQ(WriteJamMsg(t.base.c_str(), t.msg), 1);
             std::filesystem::resize_file(t.base + ".jdt", 4);
         },
         JAM_BASE_DAMAGED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.damage(*this);
        std::string before = base_bytes();
        int32_t number = 0;
        EXPECT_EQ(post(&number), c.expected);
        EXPECT_EQ(number, -1);
        EXPECT_EQ(base_bytes(), before);
        EXPECT_EQ(hook_calls, 0);
    }
    SetUp();
    int32_t number = 0;
    EXPECT_EQ(post(&number), JAM_OK);
    EXPECT_EQ(number, 1);
}

TEST_F(JamFailure, LockHeldElsewhereIsWaitedForAndTheWaitReportedOnce)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open((base + ".jhr").c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_len = 1;
        char ok = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    std::string before = base_bytes();
    EXPECT_EQ(post(), JAM_LOCK_NOT_HAD);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(base_bytes(), before);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    EXPECT_EQ(post(), JAM_OK);
    EXPECT_EQ(hook_calls, 1) << "a free lock is taken without the wait report";
}

// The disk is "full" for the child: no file may grow.  The post is undone.
TEST_F(JamFailure, FailedWriteIsReportedAndUndone)
{
    std::string before = base_bytes();
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};   // the size of the header file
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
        int32_t n;
        Jam_Status status = post(&n);
        _exit(n == -1 ? (int)status : 91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), (int)JAM_WRITE_FAILED);
    EXPECT_EQ(base_bytes(), before);
}

}  // namespace
