// jamnntpd, the JAM news server, as a real reader of a notice base: the
// server run in a network namespace of its own (it cannot be told to listen
// on loopback only), a small NNTP client that reads articles back, and the
// door driven to post notices for it to read.
#pragma once

#include "tests/support/board_fixture.h"

#include <map>
#include <string>
#include <vector>

struct Article {
    std::map<std::string, std::string> headers;
    std::vector<std::string> body;
};

// What a posted notice should look like to the reader.
struct Posted {
    std::string to, subject, notice;
};

struct Change {
    int row;
    std::string level, reason;
};

// Why the server cannot run here, or "" when it can.
std::string jamnntpd_missing();
// Serves the base NOTICES in dir as the group NOTICES, with group_charset
// (possibly empty) as the group's default charset and xlat as the charset
// set-up, and reads the articles numbered 1 to count.  The client's output,
// which starts with the server's greeting "200 " when the server ran; its
// second line is the answer to GROUP NOTICES.
std::string read_over_nntp(const TempDir &dir, const std::string &group_charset,
                           const std::string &xlat, int count);
// Splits the client's output into articles: status line, headers, body.
std::vector<Article> parse_articles(const std::string &output);
// The lines of text, trailing blanks and line ends taken off.
std::vector<std::string> lines_of(const std::string &text);
// Posts one notice per change through the door on the board in dir, as the
// operator Sysop in local mode; the notices are numbered from first.
std::vector<Posted> post_through_the_door(const TempDir &dir, const std::vector<BoardUser> &users,
                                          const std::vector<Change> &changes, int first = 1);
