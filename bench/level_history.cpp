// Opening a user's level history against reading the whole index once.
// Three bases are written with the door's JAM writer: 1,000, 10,000 and
// 100,000 notices, 20 of each addressed to one user and spread evenly, the
// rest to other users.  Then, in one run and taking turns, the time to read the
// 100,000-notice base's .jdx from start to end with plain reads, and the
// time to open that user's history (its first page), as a ratio; and the
// peak memory (ru_maxrss) of a fresh process that reads every page of the
// history from each base, which should be the same for all (but for the
// part of the fixed 64 KiB index buffer that a small index never fills).
#include "bench/notice_bases.h"
#include "notice/level_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

constexpr int PAGE = 17;
constexpr int ROUNDS = 200;

static double now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The child: every page of the history; exit status 0 when it held
// BENCH_USER_NOTICES entries.
static int child(const char *base)
{
    HistoryEntry rows[PAGE];
    int filled, seen = 0;
    int32_t total = 0;
    for (int32_t skip = 0; skip == 0 || skip < total; skip += PAGE) {
        if (Read_Level_History(base, Bench_User_Name, skip, rows, PAGE, &filled, &total) != HISTORY_READ)
            return 1;
        seen += filled;
    }
    return seen == BENCH_USER_NOTICES && total == BENCH_USER_NOTICES ? 0 : 1;
}

// Peak resident memory in KiB of a fresh process reading base's history.
static long child_peak_kib(const std::string &self, const std::string &base)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), "--child", base.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "--child") == 0) return child(argv[2]);
    std::string dir_template = std::string(argc > 1 ? argv[1] : "/tmp") + "/bench_history_XXXXXX";
    if (!mkdtemp(dir_template.data())) return 1;
    const std::string dir = dir_template;
    const std::string small = dir + "/SMALL", middle = dir + "/MIDDLE", large = dir + "/LARGE";
    if (!write_notice_base(dir, small, 1000) || !write_notice_base(dir, middle, 10000) ||
        !write_notice_base(dir, large, 100000)) {
        fprintf(stderr, "cannot write the bases in %s\n", dir.c_str());
        return 1;
    }

    HistoryEntry rows[PAGE];
    int filled;
    int32_t total;
    read_whole_file(large + ".jdx");   // both from the page cache
    Read_Level_History(large.c_str(), Bench_User_Name, 0, rows, PAGE, &filled, &total);
    // Taking turns: the index read, the user's history, and the history of
    // a name with no notice (the index walked, no message read).
    double index_us = 0, history_us = 0, none_us = 0;
    long index_bytes = 0;
    int32_t none_total = -1;
    int none_filled;
    for (int round = 0; round < ROUNDS; round++) {
        double start = now_us();
        index_bytes = read_whole_file(large + ".jdx");
        double middle = now_us();
        Read_Level_History(large.c_str(), Bench_User_Name, 0, rows, PAGE, &filled, &total);
        double after = now_us();
        Read_Level_History(large.c_str(), "Nobody", 0, rows, PAGE, &none_filled, &none_total);
        none_us += now_us() - after;
        history_us += after - middle;
        index_us += middle - start;
    }
    if (total != BENCH_USER_NOTICES || filled != PAGE) {
        fprintf(stderr, "history read %d of %d entries\n", filled, (int)total);
        return 1;
    }
    printf("level history of a user with %d notices in a base of 100000 (%ld-byte .jdx), %d rounds\n",
           BENCH_USER_NOTICES, index_bytes, ROUNDS);
    printf("  reading the whole .jdx once:   %9.1f us\n", index_us / ROUNDS);
    printf("  opening the history (page 1): %9.1f us\n", history_us / ROUNDS);
    printf("  ratio %.2f (goal: at most 2)\n", history_us / index_us);
    printf("  a name with no notice:         %9.1f us (ratio %.2f: the index walked alone)\n",
           none_us / ROUNDS, none_us / index_us);

    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // Each size three times, the smallest peak kept: the figure then does
    // not carry the noise of one start of a process.
    const std::string bases[] = {small, middle, large};
    const int sizes[] = {1000, 10000, 100000};
    long peak[3];
    for (int b = 0; b < 3; b++) {
        peak[b] = -1;
        for (int run = 0; run < 3; run++) {
            long kib = child_peak_kib(self, bases[b]);
            if (kib < 0) return 1;
            if (peak[b] < 0 || kib < peak[b]) peak[b] = kib;
        }
    }
    printf("peak memory of a process reading every page of the history:\n");
    for (int b = 0; b < 3; b++)
        printf("  base of %6d notices: %6ld KiB (%+ld KiB)\n", sizes[b], peak[b], peak[b] - peak[0]);
    std::filesystem::remove_all(dir);
    return 0;
}
