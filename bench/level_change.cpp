// What one change of another user's level costs on the disk: the whole
// transaction (the base's lock, the record read again, the notice file,
// the intent record, the post's four syncs, the record's write and sync,
// the intent record's removal), timed change by change and counted sync by
// sync, taking turns in one run with one write of as many bytes as a
// change writes followed by a single fdatasync.  The board goes to a
// directory on the disk to be measured (argument 1, /tmp by default).
//
// The syncs are counted where they leave the program: fsync and fdatasync
// are defined here, so that every call the door's code makes (the base's,
// the intent record's, its directory's, the user file's) comes through
// them on its way to the kernel.
#include "notice/level_intent.h"
#include "notice/level_transaction.h"
#include "notice/notice_settings.h"
#include "tools/board_files.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int Fsyncs, Fdatasyncs;

extern "C" int fsync(int fd)
{
    Fsyncs++;
    return (int)syscall(SYS_fsync, fd);
}

extern "C" int fdatasync(int fd)
{
    Fdatasyncs++;
    return (int)syscall(SYS_fdatasync, fd);
}

static double now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int64_t size_of(const std::string &path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : (int64_t)size;
}

int main(int argc, char **argv)
{
    constexpr int kChanges = 200;
    std::string dir_template = std::string(argc > 1 ? argv[1] : "/tmp") + "/bench_level_XXXXXX";
    if (!mkdtemp(dir_template.data())) return 1;
    const std::string dir = dir_template;
    if (chdir(dir.c_str()) != 0) return 1;
    std::vector<BoardUser> users(3);
    users[0].name = "Sysop";
    users[1].name = "张伟";
    users[1].security = 50;
    users[2].name = "Tom";
    if (!write_users_bbs(dir + "/USERS.BBS", users) || !write_empty_jam_base(dir + "/NOTICES")) return 1;
    snprintf(users_full_path, sizeof users_full_path, "%s/USERS.BBS", dir.c_str());
    if (!Open_User_File(users_full_path)) return 1;
    Level_Settings settings;
    memset(&settings, 0, sizeof settings);
    snprintf(settings.jam_base, sizeof settings.jam_base, "%s/NOTICES", dir.c_str());
    snprintf(settings.board_name, sizeof settings.board_name, "Quorvane BBS");
    snprintf(settings.origin, sizeof settings.origin, "在线");
    snprintf(settings.address, sizeof settings.address, "6:700/100");
    settings.node = 1;
    settings.lock_timeout_ms = 10000;

    // The bytes one change writes: the post (text, header and subfields,
    // index record, counters), the intent record, the user record.
    const int64_t jhr0 = size_of(dir + "/NOTICES.jhr"), jdt0 = size_of(dir + "/NOTICES.jdt");
    const int fd = open((dir + "/PLAIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 1;
    static char block[65536];
    memset(block, 'x', sizeof block);
    double changes_us = 0, plain_us = 0;
    int syncs = 0;
    int64_t bytes = 0, plain_at = 0;
    for (int i = 0; i < kChanges; i++) {
        const Level_Request request = {1016, "张伟", "Sysop", i % 2 == 0 ? 77 : 50, "违反站规"};
        int32_t notice;
        const int before = Fsyncs + Fdatasyncs;
        double start = now_us();
        if (Change_Level(request, settings, &notice) != LEVEL_CHANGED || notice != i + 1) {
            fprintf(stderr, "change %d failed\n", i + 1);
            return 1;
        }
        changes_us += now_us() - start;
        syncs += Fsyncs + Fdatasyncs - before;
        if (i == 0) {
            bytes = size_of(dir + "/NOTICES.jhr") - jhr0 + size_of(dir + "/NOTICES.jdt") - jdt0 + 8 + 8 + 1016;
            // The intent record, as one of this change is written.
            LevelIntent sample;
            memset(&sample, 0, sizeof sample);
            snprintf(sample.name, sizeof sample.name, "张伟");
            snprintf(sample.msgid, sizeof sample.msgid, "6:700/100 6b29bad4");
            snprintf(sample.base, sizeof sample.base, "%s", settings.jam_base);
            snprintf(sample.users, sizeof sample.users, "%s", users_full_path);
            sample.new_level = 77;
            if (Level_Intent_Write(0, sample) != INTENT_WRITTEN) return 1;
            bytes += size_of(dir + "/LEVELINT.0");
            unlink("LEVELINT.0");
        }
        start = now_us();
        for (int64_t done = 0; done < bytes;) {
            const size_t n = (size_t)(bytes - done < (int64_t)sizeof block ? bytes - done : (int64_t)sizeof block);
            if (pwrite(fd, block, n, (off_t)(plain_at + done)) != (ssize_t)n) return 1;
            done += (int64_t)n;
        }
        plain_at += bytes;
        if (fdatasync(fd) != 0) return 1;
        plain_us += now_us() - start;
    }
    close(fd);
    printf("level change of another user, %d changes on the disk holding %s\n", kChanges, dir.c_str());
    printf("  syncs per change:   %.1f\n", (double)syncs / kChanges);
    printf("  per change:         %8.1f us\n", changes_us / kChanges);
    printf("  one fdatasync of the same %lld bytes: %8.1f us\n", (long long)bytes, plain_us / kChanges);
    printf("  ratio: %.2f (the change against the single sync)\n", changes_us / plain_us);
    fclose(ufp);
    if (chdir("/") != 0) return 1;
    std::filesystem::remove_all(dir);
    return 0;
}
