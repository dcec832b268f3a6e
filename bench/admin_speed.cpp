// zevozivu-admin against the plain reads of the files it reads, side by
// side in one run:
//  - history NAME and recent on a base of 100,000 notices (20 of them to
//    the user) against one read of the base's .jdx, in this process,
//    taking turns; and the same as programs, the tool against cat;
//  - check on a board of 1,000,000 users against `cat USERS.BBS`, each a
//    program of its own, best of several runs taking turns.
// Usage: bench_admin_speed [DIR] (the boards are written there, /tmp when
// not given; the second takes about 1 GB); the tool run is the one beside
// this program.  Prints figures; never fails on a slow machine.
#include "admin/admin.h"
#include "bench/notice_bases.h"
#include "bench/bench_clock.h"
#include "bench/bench_programs.h"
#include "tools/board_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int NOTICES = 100000;
constexpr int ROUNDS = 100;
constexpr uint32_t USERS = 1000000;
constexpr int PROCESS_RUNS = 5;


// One command of the tool in this process, its output thrown away.
int admin(std::vector<std::string> words)
{
    std::vector<char *> argv;
    static char program[] = "zevozivu-admin";
    argv.push_back(program);
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return Admin_Main((int)argv.size() - 1, argv.data());
}

// Wall seconds of a program run in dir with its output thrown away; -1
// when it failed (the tool's check may end with 1: a fault found).
double time_program(const std::string &dir, const std::vector<std::string> &words, int ok_max = 0)
{
    double start = now_seconds();
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) > ok_max)
        return -1;
    return now_seconds() - start;
}

double best_of(int runs, const std::string &dir, const std::vector<std::string> &words, int ok_max = 0)
{
    double best = 1e9;
    for (int i = 0; i < runs; i++) {
        double t = time_program(dir, words, ok_max);
        if (t < 0) return -1;
        if (t < best) best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string admin_program = beside_this_program("zevozivu-admin");
    std::string root = std::string(argc > 1 ? argv[1] : "/tmp") + "/bench_admin_XXXXXX";
    if (!mkdtemp(root.data())) return 1;
    const std::string notices_board = root + "/notices", users_board = root + "/users";
    std::filesystem::create_directories(notices_board);
    std::filesystem::create_directories(users_board);
    setenv("LANG", "C.UTF-8", 1);   // the tool converts its output, as for a UTF-8 terminal
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    // The report goes where standard output went; the tool's own output in
    // this process goes to /dev/null.
    FILE *report = fdopen(dup(1), "w");
    int null_fd = open("/dev/null", O_WRONLY);
    if (!report || null_fd < 0) return 1;

    // ---- history and recent ----
    if (!write_notice_base(notices_board, notices_board + "/NOTICES", NOTICES) ||
        !write_users_bbs(notices_board + "/USERS.BBS", {{Bench_User_Name}}) ||
        !write_door_cfg(notices_board + "/door.cfg", "USERS.BBS", "NOTICES", "Bench", "6:700/100")) {
        fprintf(stderr, "cannot write the notice board in %s\n", notices_board.c_str());
        return 1;
    }
    const std::string jdx = notices_board + "/NOTICES.jdx";
    const std::string user = reinterpret_cast<const char *>(u8"张伟");   // Bench_User_Name, as typed
    if (chdir(notices_board.c_str()) != 0) return 1;
    fflush(stdout);
    dup2(null_fd, 1);
    read_whole_file(jdx);   // all from the page cache
    admin({"history", user});
    double index_s = 0, history_s = 0, recent_s = 0;
    long index_bytes = 0;
    int failures = 0;
    for (int round = 0; round < ROUNDS; round++) {
        double t0 = now_seconds();
        index_bytes = read_whole_file(jdx);
        double t1 = now_seconds();
        failures += admin({"history", user}) != 0;
        double t2 = now_seconds();
        failures += admin({"recent"}) != 0;
        double t3 = now_seconds();
        index_s += t1 - t0;
        history_s += t2 - t1;
        recent_s += t3 - t2;
    }
    fflush(stdout);
    if (failures) fprintf(report, "the tool failed %d times\n", failures);
    fprintf(report, "history and recent on a base of %d notices (%ld-byte .jdx), %d rounds, in process\n",
            NOTICES, index_bytes, ROUNDS);
    fprintf(report, "  one read of the .jdx:          %9.1f us\n", index_s / ROUNDS * 1e6);
    fprintf(report, "  history (%d notices printed):  %9.1f us  ratio %.2f (goal: at most 2)\n",
            BENCH_USER_NOTICES, history_s / ROUNDS * 1e6, history_s / index_s);
    fprintf(report, "  recent (20 printed):           %9.1f us  ratio %.2f (goal: at most 2)\n",
            recent_s / ROUNDS * 1e6, recent_s / index_s);
    const double cat_jdx = best_of(20, notices_board, {"cat", jdx});
    const double history_program = best_of(20, notices_board, {admin_program, "history", user});
    fprintf(report, "  as programs, best of 20: cat .jdx %.2f ms, zevozivu-admin history %.2f ms (ratio %.2f)\n",
            cat_jdx * 1e3, history_program * 1e3, history_program / cat_jdx);

    // ---- check ----
    const std::string users_bbs = users_board + "/USERS.BBS";
    std::vector<std::string> noedit = {"User 000007", "User 999999", "Nobody Here", "Guest"};
    if (!write_generated_users(users_bbs, USERS) || !write_noedit(users_board + "/NOEDIT.TXT", noedit) ||
        !write_empty_jam_base(users_board + "/NOTICES") ||
        !write_door_cfg(users_board + "/door.cfg", "USERS.BBS", "NOTICES", "Bench", "6:700/100")) {
        fprintf(report, "cannot write the board of %u users in %s\n", USERS, users_board.c_str());
        return 1;
    }
    time_program(users_board, {"cat", users_bbs});   // into the page cache
    double cat_best = 1e9, check_best = 1e9;
    for (int run = 0; run < PROCESS_RUNS; run++) {
        double c = time_program(users_board, {"cat", users_bbs});
        double k = time_program(users_board, {admin_program, "check"}, 1);
        if (c < 0 || k < 0) {
            fprintf(report, "cat or the tool's check failed\n");
            break;
        }
        if (c < cat_best) cat_best = c;
        if (k < check_best) check_best = k;
    }
    fprintf(report, "check on a board of %u users (%.1f MB USERS.BBS), best of %d runs taking turns\n",
            USERS, USERS * 1016.0 / 1e6, PROCESS_RUNS);
    fprintf(report, "  cat USERS.BBS:        %8.1f ms\n", cat_best * 1e3);
    fprintf(report, "  zevozivu-admin check: %8.1f ms  ratio %.2f (goal: at most 2)\n",
            check_best * 1e3, check_best / cat_best);
    fclose(report);
    std::filesystem::remove_all(root);
    return 0;
}
