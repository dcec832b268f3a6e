// Appends 10,000 notices to one JAM base and prints the time per message for
// the first and the last thousand.  The writer counts index records from the
// index file's length and reads only the last messages' headers, so the two
// figures should be about the same however large the base grows.  Then the
// cost of bringing each notice onto the disk: notices posted with the
// writer's syncs, with syncs that do nothing, and one write of as many
// bytes with a single fdatasync, taking turns, side by side.
#include "notice/jam.h"
#include "notice/notice_text.h"
#include "tools/board_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <time.h>
#include <unistd.h>

// Monotonic clock in microseconds (<chrono> does not build with the GB2312
// execution character set).
static double now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int Syncs_Counted;
static int counted_sync(int fd)
{
    Syncs_Counted++;
    return fdatasync(fd);
}
static int no_sync(int) { return 0; }

// The bytes of the base's three files together.
static int64_t base_bytes(const std::string &base)
{
    int64_t total = 0;
    for (const char *ext : {".jhr", ".jdt", ".jdx"}) total += (int64_t)std::filesystem::file_size(base + ext);
    return total;
}

// Mean microseconds per message of `rounds` messages posted with the real
// syncs and as many without, and as many plain writes of the bytes one
// message adds to the base followed by a single fdatasync, taking turns
// in one base and one scratch file.
static bool time_sync_cost(const std::string &dir, const UserMsg &msg, int rounds)
{
    const std::string base = dir + "/SYNCED";
    if (!write_empty_jam_base(base)) return false;
    const int fd = open((dir + "/PLAIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    static char block[65536];
    memset(block, 'x', sizeof block);
    double synced = 0, unsynced = 0, plain = 0;
    int64_t bytes = 0, plain_at = 0;
    Syncs_Counted = 0;
    for (int i = 0; i < rounds; i++) {
        for (int way = 0; way < 2; way++) {
            Jam_Sync = way == 0 ? counted_sync : no_sync;
            const int64_t before = base_bytes(base);
            double start = now_us();
            if (WriteJamMsg(base.c_str(), msg) != 2 * i + way + 1) return false;
            (way == 0 ? synced : unsynced) += now_us() - start;
            bytes = base_bytes(base) - before + 8;   // and the counters, written over
        }
        double start = now_us();
        for (int64_t done = 0; done < bytes;) {
            const size_t n = (size_t)(bytes - done < (int64_t)sizeof block ? bytes - done : (int64_t)sizeof block);
            if (pwrite(fd, block, n, (off_t)(plain_at + done)) != (ssize_t)n) return false;
            done += (int64_t)n;
        }
        plain_at += bytes;
        if (fdatasync(fd) != 0) return false;
        plain += now_us() - start;
    }
    close(fd);
    Jam_Sync = fdatasync;
    printf("on the disk: %d messages each way, taking turns, %.1f syncs per message\n", rounds,
           (double)Syncs_Counted / rounds);
    printf("  with syncs:    %8.2f us per message\n", synced / rounds);
    printf("  without syncs: %8.2f us per message\n", unsynced / rounds);
    printf("  one fdatasync of the same %lld bytes: %8.2f us\n", (long long)bytes, plain / rounds);
    printf("  cost of the syncs: %.2f us per message (%.1f times the unsynced post, %.2f times the single sync)\n",
           (synced - unsynced) / rounds, synced / unsynced, synced / plain);
    return true;
}

int main(int argc, char **argv)
{
    constexpr int kMessages = 10000;
    constexpr int kBlock = 1000;
    // The base goes to a directory on the disk to be measured (argument 1,
    // /tmp by default): the syncs cost what that disk takes.
    std::string dir_template = std::string(argc > 1 ? argv[1] : "/tmp") + "/bench_jam_XXXXXX";
    if (!mkdtemp(dir_template.data())) return 1;
    std::string dir = dir_template;
    std::string base = dir + "/NOTICES", text = dir + "/TEMPMSG.TMP";
    if (!write_empty_jam_base(base)) return 1;

    NoticeFacts facts = {"Sysop", "张伟", 50, 20, "违反站规", "Quorvane BBS", "在线", "6:700/100"};
    const int text_fd = open(text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool written = Write_Notice_Text(text_fd, facts) == 1;
    if (text_fd >= 0) close(text_fd);
    if (!written) return 1;
    UserMsg msg;
    Fill_Notice_Envelope(&msg, facts, text.c_str());

    double block_us[kMessages / kBlock] = {};
    for (int i = 0; i < kMessages; i++) {
        double start = now_us();
        int32_t number = WriteJamMsg(base.c_str(), msg);
        double end = now_us();
        if (number != i + 1) {
            fprintf(stderr, "message %d got number %d\n", i + 1, (int)number);
            return 1;
        }
        block_us[i / kBlock] += end - start;
    }
    printf("JAM append, %d messages of %ju bytes to one base in %s\n", kMessages,
           (uintmax_t)std::filesystem::file_size(text), dir.c_str());
    for (int b = 0; b < kMessages / kBlock; b++)
        printf("  messages %5d-%5d: %8.2f us per message\n", b * kBlock + 1, (b + 1) * kBlock,
               block_us[b] / kBlock);
    printf("first thousand %.2f us, last thousand %.2f us per message (ratio %.2f)\n",
           block_us[0] / kBlock, block_us[kMessages / kBlock - 1] / kBlock,
           block_us[kMessages / kBlock - 1] / block_us[0]);
    if (!time_sync_cost(dir, msg, 1000)) return 1;
    std::filesystem::remove_all(dir);
    return 0;
}
