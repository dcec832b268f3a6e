// A board for running the level change and the settling of its intent
// record in the test's own process, without the door's screen: a
// temporary directory that is the current directory meanwhile (the intent
// record and TEMPMSG.TMP live there), USERS.BBS open as ufp, an empty JAM
// base, the settings that name them, the kit's log, and a way to end a
// change at any of its syncs as a kill would (a child process that dies
// there).
#pragma once

#include "kit/board/logfile.h"
#include "kit/odkit.h"
#include "notice/jam.h"
#include "notice/level_transaction.h"
#include "notice/notice_settings.h"
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "users/noedit.h"
#include "users/users_bbs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

// 张伟 at level 50 is the user whose level the tests change; Sysop is the
// operator.
constexpr size_t ZHANG = 1;
constexpr int32_t ZHANG_POS = 1016;

// Every sync of the base or the user file goes through here: the test may
// make the n-th one fail or end the process, as a kill would.
struct SyncFault {
    int counted = 0;
    int at = 0;              // the sync (from 1) that misbehaves; 0: none
    bool dies = false;       // _exit at it, else it fails
    bool user_file = false;  // counted among the user file's syncs, else the base's
};
inline SyncFault Board_Sync_Fault;

inline int board_sync(int fd, bool user_file)
{
    SyncFault &f = Board_Sync_Fault;
    if (f.user_file == user_file && ++f.counted == f.at) {
        if (f.dies) _exit(0);
        return -1;
    }
    return user_file ? fsync(fd) : fdatasync(fd);
}
inline int board_jam_sync(int fd) { return board_sync(fd, false); }
inline int board_user_sync(int fd) { return board_sync(fd, true); }

// Another process's write lock on byte 0 of the base's header file, as a
// tosser holds it; held while the object lives.
struct HeldLock {
    pid_t pid = -1;
    int release[2] = {-1, -1};
    explicit HeldLock(const std::string &jhr)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(release[1]);   // the end of the pipe is the release
            int fd = open(jhr.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_len = 1;
            char ok = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            char c;
            while (read(release[0], &c, 1) < 0) {
            }
            _exit(0);
        }
        char ok = 'n';
        if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
        close(ready[0]);
        close(ready[1]);
    }
    ~HeldLock()
    {
        close(release[1]);
        close(release[0]);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

class LevelBoard : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
        users = three_user_board();
        ASSERT_TRUE(write_users_bbs(dir.file("USERS.BBS"), users));
        ASSERT_TRUE(write_empty_jam_base(dir.file("NOTICES")));
        snprintf(users_full_path, sizeof users_full_path, "%s", dir.file("USERS.BBS").c_str());
        ASSERT_EQ(Open_User_File(users_full_path), 1);
        memset(&settings, 0, sizeof settings);
        snprintf(settings.jam_base, sizeof settings.jam_base, "%s", dir.file("NOTICES").c_str());
        snprintf(settings.board_name, sizeof settings.board_name, "Quorvane BBS");
        snprintf(settings.origin, sizeof settings.origin, "Test");
        snprintf(settings.address, sizeof settings.address, "6:700/100");
        settings.node = 1;
        settings.lock_timeout_ms = 300;
        Board_Sync_Fault = SyncFault();
        Jam_Sync = board_jam_sync;
        User_File_Sync = board_user_sync;
        memset(&od_control, 0, sizeof od_control);
        snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "%s", dir.file("T.LOG").c_str());
        log_reset();
        log_open();
    }
    void TearDown() override
    {
        log_reset();
        Jam_Sync = fdatasync;
        User_File_Sync = fsync;
        if (nfp) fclose(nfp);
        nfp = nullptr;
        if (ufp) fclose(ufp);
        ufp = nullptr;
        if (cwd_[0] && chdir(cwd_) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
    }

    // Gives 张伟 level (reason "test") as the operator Sysop.
    Level_Status change(int32_t level, int32_t *notice = nullptr, const char *name = "张伟",
                        int32_t pos = ZHANG_POS)
    {
        int32_t n;
        const Level_Request request = {pos, name, "Sysop", level, "test"};
        const Level_Status status = Change_Level(request, settings, &n);
        if (notice) *notice = n;
        return status;
    }
    // The same change in a child process that ends at the sync fault, as
    // a process killed there; returns when it has ended.
    void change_killed_at(int sync, bool user_file, int32_t level = 77)
    {
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            Board_Sync_Fault = SyncFault{0, sync, true, user_file};
            change(level);
            _exit(1);   // the fault was never met
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the change did not reach sync " << sync;
    }
    // Makes sync number `at` (from 1) of the base or of the user file fail.
    void fail_sync(int at, bool user_file) { Board_Sync_Fault = SyncFault{0, at, false, user_file}; }
    void set_level(size_t index, uint16_t level)
    {
        FILE *f = fopen(dir.file("USERS.BBS").c_str(), "r+b");
        ASSERT_TRUE(f);
        fseek(f, (long)(index * 1016 + 450), SEEK_SET);
        fwrite(&level, 1, sizeof level, f);
        fclose(f);
    }
    uint16_t level_of(size_t index)
    {
        std::string r = read_user_record(dir.file("USERS.BBS"), index);
        return (uint16_t)((uint8_t)r.at(450) | (uint8_t)r.at(451) << 8);
    }
    std::string base_bytes()
    {
        std::string all;
        for (const char *ext : {".jhr", ".jdt", ".jdx"}) all += read_file(dir.file(std::string("NOTICES") + ext)) + "|";
        return all;
    }
    size_t size_of(const char *ext) { return read_file(dir.file(std::string("NOTICES") + ext)).size(); }
    uint32_t active_msgs() { return jam_le32(read_file(dir.file("NOTICES.jhr")), 12); }
    bool intent_there() { return std::filesystem::exists(dir.file("LEVELINT.1")); }
    // The log's entry texts so far (the log is closed and opened again).
    std::vector<std::string> log()
    {
        log_close(13, 0);
        std::vector<std::string> entries = log_entries(dir.file("T.LOG"));
        log_reset();
        log_open();
        return entries;
    }
    bool logged(const std::string &part)
    {
        for (const std::string &e : log())
            if (e.find(part) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    std::vector<BoardUser> users;
    Level_Settings settings;

private:
    char cwd_[PATH_MAX] = {};
};
