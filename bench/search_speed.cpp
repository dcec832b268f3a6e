// The search over a large user file against a plain sequential read of the
// same file, and page loads at the start and at the end of that file.
// Prints figures; it never fails on a slow machine.
#include "tools/board_files.h"
#include "users/page_table.h"
#include "users/search.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uint32_t RECORDS = 200000;
constexpr int RUNS = 5;

// <chrono> does not build with the GB2312 execution character set.
double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double seconds_since(double start) { return now_seconds() - start; }

double time_cat(const std::string &path)
{
    std::string command = "cat '" + path + "' > /dev/null";
    double start = now_seconds();
    if (system(command.c_str()) != 0) fprintf(stderr, "cat failed\n");
    return seconds_since(start);
}

double time_plain_read(const std::string &path)
{
    static char buffer[64 * 1024];
    double start = now_seconds();
    int fd = open(path.c_str(), O_RDONLY);
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
    if (fd >= 0) close(fd);
    return seconds_since(start);
}

double time_search(const char *text, int32_t *found)
{
    double start = now_seconds();
    *found = Fild_User_atall(text);
    return seconds_since(start);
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
    double cat_best = 1e9, plain_best = 1e9, search_best = 1e9;
    int32_t found = -1;
    for (int run = 0; run < RUNS; run++) {
        double c = time_cat(path);
        double p = time_plain_read(path);
        double s = time_search(last.c_str(), &found);
        if (c < cat_best) cat_best = c;
        if (p < plain_best) plain_best = p;
        if (s < search_best) search_best = s;
    }
    printf("records: %u (%.1f MB)\n", RECORDS, RECORDS * 1016.0 / 1e6);
    printf("search found byte position %ld (last record at %ld)\n", (long)found,
           (long)(RECORDS - 1) * 1016L);
    printf("cat FILE > /dev/null: %8.2f ms (best of %d)\n", cat_best * 1e3, RUNS);
    printf("read() in 64 KiB:     %8.2f ms\n", plain_best * 1e3);
    printf("search:               %8.2f ms\n", search_best * 1e3);
    printf("search / cat:         %8.2f\n", search_best / cat_best);
    printf("search / read():      %8.2f\n", search_best / plain_best);

    int32_t last_page = (int32_t)((RECORDS - 1) / PAGE_ROWS);
    printf("page load, page 0:        %8.2f us\n", time_page_load(0) * 1e6);
    printf("page load, page %ld:  %8.2f us\n", (long)last_page, time_page_load(last_page) * 1e6);

    fclose(ufp);
    unlink(path.c_str());
    rmdir(dir_template);
    return 0;
}
