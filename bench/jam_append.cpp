// Appends 10,000 notices to one JAM base and prints the time per message for
// the first and the last thousand.  The writer counts index records from the
// index file's length and reads only the last messages' headers, so the two
// figures should be about the same however large the base grows.  Then the
// cost of bringing each notice onto the disk: notices posted alternately
// with the writer's syncs and with syncs that do nothing, side by side.
#include "notice/jam.h"
#include "notice/notice_text.h"
#include "tools/board_files.h"

#include <cstdio>
#include <cstdlib>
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

// Mean microseconds per message of `pairs` messages posted with the real
// syncs and as many without, alternately into one base.
static bool time_sync_cost(const std::string &base, const UserMsg &msg, int pairs)
{
    if (!write_empty_jam_base(base)) return false;
    double synced = 0, unsynced = 0;
    Syncs_Counted = 0;
    for (int i = 0; i < 2 * pairs; i++) {
        Jam_Sync = i % 2 == 0 ? counted_sync : no_sync;
        double start = now_us();
        if (WriteJamMsg(base.c_str(), msg) != i + 1) return false;
        (i % 2 == 0 ? synced : unsynced) += now_us() - start;
    }
    Jam_Sync = fdatasync;
    printf("on the disk: %d messages each way, alternately, %.1f syncs per message\n", pairs,
           (double)Syncs_Counted / pairs);
    printf("  with syncs:    %8.2f us per message\n", synced / pairs);
    printf("  without syncs: %8.2f us per message\n", unsynced / pairs);
    printf("  cost of the syncs: %.2f us per message (%.1f times the unsynced post)\n",
           (synced - unsynced) / pairs, synced / unsynced);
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
    if (!time_sync_cost(dir + "/SYNCED", msg, 1000)) return 1;
    std::filesystem::remove_all(dir);
    return 0;
}
