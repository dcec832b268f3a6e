// The search over a large user file against a plain sequential read of the
// same file, and page loads at the start and at the end of that file.
// Prints figures; it never fails on a slow machine.
#include "bench/bench_clock.h"
#include "tools/board_files.h"
#include "users/page_table.h"
#include "users/search.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint32_t RECORDS = 200000;
constexpr uint32_t SMALL_RECORDS = 20000;
constexpr int RUNS = 5;


double seconds_since(double start) { return now_seconds() - start; }

double cpu_seconds(const rusage &u)
{
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

double own_cpu_seconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return cpu_seconds(u);
}

// Wall and CPU time of one measured run.
struct Timing {
    double wall = 1e9, cpu = 1e9;
    void keep_best(const Timing &t)
    {
        if (t.wall < wall) wall = t.wall;
        if (t.cpu < cpu) cpu = t.cpu;
    }
};

// `cat FILE > /dev/null` as its own process: its CPU time is what the
// kernel charged to it (start-up included, as for any program run).
Timing time_cat(const std::string &path)
{
    Timing t;
    double start = now_seconds();
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        execlp("cat", "cat", path.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage u;
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid || status != 0) {
        fprintf(stderr, "cat failed\n");
        return t;
    }
    t.wall = seconds_since(start);
    t.cpu = cpu_seconds(u);
    return t;
}

Timing time_plain_read(const std::string &path)
{
    static char buffer[64 * 1024];
    double start = now_seconds(), cpu = own_cpu_seconds();
    int fd = open(path.c_str(), O_RDONLY);
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
    if (fd >= 0) close(fd);
    return {seconds_since(start), own_cpu_seconds() - cpu};
}

Timing time_search(const char *text, int32_t *found)
{
    double start = now_seconds(), cpu = own_cpu_seconds();
    *found = Fild_User_atall(text);
    return {seconds_since(start), own_cpu_seconds() - cpu};
}

// Peak resident memory (KiB) of a process that opens the file and runs
// one search through it, as the door does.
long search_peak_kib(const std::string &path, const char *text)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!Open_User_File(path.c_str())) _exit(1);
        Fild_User_atall(text);
        _exit(0);
    }
    int status = 0;
    rusage u;
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid || status != 0) return -1;
    return u.ru_maxrss;
}

// Mean time of one Next_P that loads page `page`.
double time_page_load(int32_t page)
{
    constexpr int LOADS = 2000;
    double start = now_seconds();
    for (int i = 0; i < LOADS; i++) {
        Cur_User_P = page - 1;
        if (Next_P() != 1) fprintf(stderr, "page %d did not load\n", (int)page);
    }
    return seconds_since(start) / LOADS;
}

}  // namespace

int main()
{
    char dir_template[] = "/tmp/bench-search-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    std::string path = std::string(dir_template) + "/USERS.BBS";
    if (!write_generated_users(path, RECORDS)) return 1;
    if (!Open_User_File(path.c_str())) return 1;

    // The text of the last record only ("User 199999" or its GB2312 form).
    std::string last = std::to_string(RECORDS - 1);
    time_cat(path);   // brings the file into the page cache for both sides
    Timing cat_best, plain_best, search_best;
    int32_t found = -1;
    for (int run = 0; run < RUNS; run++) {
        cat_best.keep_best(time_cat(path));
        plain_best.keep_best(time_plain_read(path));
        search_best.keep_best(time_search(last.c_str(), &found));
    }
    printf("records: %u (%.1f MB), best of %d runs side by side\n", RECORDS,
           RECORDS * 1016.0 / 1e6, RUNS);
    printf("search found byte position %ld (last record at %ld)\n", (long)found,
           (long)(RECORDS - 1) * 1016L);
    printf("                        wall ms    CPU ms\n");
    printf("cat FILE > /dev/null: %9.2f %9.2f\n", cat_best.wall * 1e3, cat_best.cpu * 1e3);
    printf("read() in 64 KiB:     %9.2f %9.2f\n", plain_best.wall * 1e3, plain_best.cpu * 1e3);
    printf("search:               %9.2f %9.2f\n", search_best.wall * 1e3, search_best.cpu * 1e3);
    printf("search / cat:         %9.2f %9.2f\n", search_best.wall / cat_best.wall,
           search_best.cpu / cat_best.cpu);
    printf("search / read():      %9.2f %9.2f\n", search_best.wall / plain_best.wall,
           search_best.cpu / plain_best.cpu);

    // Peak memory of a whole search over a file a tenth the size and over
    // the full file: the same when nothing grows with the file.
    std::string small_path = std::string(dir_template) + "/SMALL.BBS";
    if (!write_generated_users(small_path, SMALL_RECORDS)) return 1;
    printf("peak memory of a search, %6u records: %ld KiB\n", SMALL_RECORDS,
           search_peak_kib(small_path, "no such name"));
    printf("peak memory of a search, %6u records: %ld KiB\n", RECORDS,
           search_peak_kib(path, "no such name"));
    unlink(small_path.c_str());

    int32_t last_page = (int32_t)((RECORDS - 1) / PAGE_ROWS);
    printf("page load, page 0:        %8.2f us\n", time_page_load(0) * 1e6);
    printf("page load, page %ld:  %8.2f us\n", (long)last_page, time_page_load(last_page) * 1e6);

    fclose(ufp);
    unlink(path.c_str());
    rmdir(dir_template);
    return 0;
}
