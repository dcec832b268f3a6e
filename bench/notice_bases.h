// Notice bases for the benchmarks, written with the door's own JAM writer:
// `total` notices, USER_NOTICES of them addressed to one user and spread
// evenly, the rest to other users, on a clock that moves a second a
// notice and with the syncs left out (the benchmarks time the reading).
#pragma once

#include "notice/jam.h"
#include "notice/notice_text.h"
#include "tools/board_files.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static const char Bench_User_Name[] = "张伟";
constexpr int BENCH_USER_NOTICES = 20;

inline uint32_t bench_clock()
{
    static uint32_t now = 1767225600;
    return now++;
}

// Writes the base at base (files made there), its notice texts in dir.
inline bool write_notice_base(const std::string &dir, const std::string &base, int total)
{
    Jam_Clock = bench_clock;
    Jam_Sync = [](int) { return 0; };
    if (!write_empty_jam_base(base)) return false;
    NoticeFacts user = {"Sysop", Bench_User_Name, 50, 20, "违反站规", "Quorvane BBS", "在线",
                        "6:700/100"};
    NoticeFacts other = user;
    other.user_name = "User";
    std::string user_text = dir + "/USER.TXT", other_text = dir + "/OTHER.TXT";
    if (!Write_Notice_File(user_text.c_str(), user) || !Write_Notice_File(other_text.c_str(), other))
        return false;
    UserMsg to_user, to_other;
    Fill_Notice_Envelope(&to_user, user, user_text.c_str());
    Fill_Notice_Envelope(&to_other, other, other_text.c_str());
    const int every = total / BENCH_USER_NOTICES;
    for (int i = 0; i < total; i++) {
        UserMsg *msg = &to_user;
        if (i % every != every / 2) {
            msg = &to_other;
            snprintf(to_other.ToWho, sizeof to_other.ToWho, "User %06d", i);
        }
        if (WriteJamMsg(base.c_str(), *msg) != i + 1) return false;
    }
    return true;
}

// Reads the whole file with plain reads; returns the bytes read.
inline long read_whole_file(const std::string &path)
{
    static char buffer[65536];
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    long total = 0;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) total += n;
    close(fd);
    return total;
}
