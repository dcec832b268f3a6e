// Appends 10,000 notices to one JAM base and prints the time per message for
// the first and the last thousand.  The writer counts index records from the
// index file's length and reads only the last message's header, so the two
// figures should be about the same however large the base grows.
#include "notice/jam.h"
#include "notice/notice_text.h"
#include "tools/board_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>

// Monotonic clock in microseconds (<chrono> does not build with the GB2312
// execution character set).
static double now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

int main()
{
    constexpr int kMessages = 10000;
    constexpr int kBlock = 1000;
    char dir_template[] = "/tmp/bench_jam_XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    std::string dir = dir_template;
    std::string base = dir + "/NOTICES", text = dir + "/TEMPMSG.TMP";
    if (!write_empty_jam_base(base)) return 1;

    NoticeFacts facts = {"Sysop", "张伟", 50, 20, "违反站规", "Quorvane BBS", "在线", "6:700/100"};
    if (!Write_Notice_File(text.c_str(), facts)) return 1;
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
    printf("JAM append, %d messages of %ju bytes to one base\n", kMessages,
           (uintmax_t)std::filesystem::file_size(text));
    for (int b = 0; b < kMessages / kBlock; b++)
        printf("  messages %5d-%5d: %8.2f us per message\n", b * kBlock + 1, (b + 1) * kBlock,
               block_us[b] / kBlock);
    printf("first thousand %.2f us, last thousand %.2f us per message (ratio %.2f)\n",
           block_us[0] / kBlock, block_us[kMessages / kBlock - 1] / kBlock,
           block_us[kMessages / kBlock - 1] / block_us[0]);
    std::filesystem::remove_all(dir);
    return 0;
}
