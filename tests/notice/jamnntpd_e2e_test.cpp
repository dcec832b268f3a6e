// A real reader of the base: two notices are posted through the door, then
// jamnntpd (the JAM news server) serves the base and a small NNTP client
// reads both articles back.  Sender, recipient, subject and text must arrive
// as the door wrote them.  The server cannot be told to listen on loopback
// only, so it runs in a network namespace of its own with just "lo" up (with
// a user namespace too, so that no root is needed where those are allowed).
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const char *const kServer = "/usr/sbin/jamnntpd";

// Reads the articles named on the command line from the group NOTICES and
// prints them, each followed by a line "=====".  Speaks NNTP directly, so
// that no client library is needed.
const char *const kClient = R"(import socket, sys, time
port = int(sys.argv[1])
s = None
for _ in range(100):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        break
    except OSError:
        time.sleep(0.05)
if s is None:
    sys.exit(3)
f = s.makefile("rb")
out = sys.stdout.buffer
def cmd(c):
    s.sendall(c.encode() + b"\r\n")
    return f.readline()
out.write(f.readline())
out.write(cmd("GROUP NOTICES"))
for n in sys.argv[2:]:
    r = cmd("ARTICLE " + n)
    out.write(r)
    if r.startswith(b"220"):
        while True:
            l = f.readline()
            if l in (b".\r\n", b""):
                break
            out.write(l[1:] if l.startswith(b"..") else l)
    out.write(b"=====\n")
cmd("QUIT")
)";

bool write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

std::string rstrip(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(rstrip(text.substr(from, at - from)));
    if (from < text.size()) lines.push_back(rstrip(text.substr(from)));
    return lines;
}

struct Article {
    std::map<std::string, std::string> headers;
    std::vector<std::string> body;
};

// Splits the client's output into articles: status line, headers, body.
std::vector<Article> parse_articles(const std::string &output)
{
    std::vector<Article> articles;
    std::vector<std::string> lines = lines_of(output);
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("220 ", 0) != 0) continue;
        Article a;
        for (i++; i < lines.size() && !lines[i].empty(); i++) {
            size_t colon = lines[i].find(": ");
            if (colon != std::string::npos)
                a.headers[lines[i].substr(0, colon)] = lines[i].substr(colon + 2);
        }
        for (i++; i < lines.size() && lines[i] != "====="; i++) a.body.push_back(lines[i]);
        articles.push_back(a);
    }
    return articles;
}

// What a posted notice should look like to the reader.
struct Posted {
    std::string to, subject, notice;
};

// Why the server cannot run here, or "" when it can.
std::string server_missing()
{
    if (access(kServer, X_OK) != 0)
        return std::string("jamnntpd is not installed: ") + kServer +
               " comes with the Debian package jamnntpd:i386 (.ci/run installs it)";
    std::string probe;
    if (!run_shell("unshare -rn sh -c 'ip link set lo up' 2>&1", &probe))
        return "no network namespace for the server (unshare -rn needs unprivileged user "
               "namespaces, or root, and ip from iproute2): " + probe;
    return "";
}

struct Change {
    int row;
    std::string level, reason;
};

// Posts one notice per change through the door on the board in dir.
std::vector<Posted> post_through_the_door(const TempDir &dir, const std::vector<BoardUser> &users,
                                          const std::vector<Change> &changes)
{
    std::vector<Posted> posted;
    DoorRun run;
    EXPECT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
    EXPECT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    for (const Change &c : changes) {
        run.settle(200);
        for (int i = 0; i < c.row; i++) run.send(DOWN);
        run.send("\r");
        run.settle(250);
        run.send(c.level + "\r");
        run.settle(250);
        run.send(c.reason + "\r");
        std::string ok = "===> OK, 通知信号为" + std::to_string(posted.size() + 1);
        EXPECT_TRUE(run.wait_for_text(ok)) << run.screen().dump();
        bool lowered = std::stoi(c.level) < users[c.row].security;
        posted.push_back({users[c.row].name,
                          lowered ? "=== 降级通知单 ===" : "=== 升级通知单 ===",
                          read_file(dir.file("TEMPMSG.TMP"))});
        run.settle(300);
        for (int i = 0; i < c.row; i++) run.send("\x1b[A");
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    return posted;
}

// Serves the base NOTICES in dir as the group NOTICES, with group_charset
// (possibly empty) as the group's default charset and xlat as the charset
// set-up, and reads the articles numbered 1 to count.  The client's output,
// which starts with the server's greeting "200 " when the server ran.
std::string read_over_nntp(const TempDir &dir, const std::string &group_charset,
                           const std::string &xlat, int count)
{
    write_text(dir.file("groups"), "NOTICES A " + std::string(kDemoAddress) + " " +
                                       dir.file("NOTICES") + " " + group_charset + "\n");
    write_text(dir.file("allow"), "127.0.0.1 * *\n");
    write_text(dir.file("users"), "");
    write_text(dir.file("xlat"), xlat);
    write_text(dir.file("client.py"), kClient);
    std::string numbers;
    for (int n = 1; n <= count; n++) numbers += " " + std::to_string(n);
    const std::string d = "'" + dir.path() + "'";
    std::string output;
    run_shell("cd " + d + " && timeout 30 unshare -rn sh -c '"
              "ip link set lo up && "
              "{ " + kServer + " -p 5119 -g groups -a allow -u users -x xlat -noencode"
              " -def_flowed off -l server.log & server=$!; "
              "trap \"kill $server\" EXIT; python3 client.py 5119" + numbers + "; }' 2>&1",
              &output);
    return output;
}

TEST(JamNntpd, ReadsTheDoorsNoticesOverNntp)
{
    const std::string missing = server_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;

    std::vector<BoardUser> users = three_user_board();
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));
    // Two notices through the door: one lowers the GB2312-named user, one
    // raises Tom.
    std::vector<Posted> posted =
        post_through_the_door(dir, users, {{1, "20", "违反站规"}, {2, "30", "welcome"}});
    ASSERT_EQ(posted.size(), 2u);

    // The base's text is GB2312: passed through untranslated and labelled so.
    std::string output = read_over_nntp(dir, "GB2312",
                                        "defaultread GB2312\nread GB2312 gb2312\n"
                                        "defaultpost gb2312\npost gb2312 GB2312\n", 2);
    if (output.rfind("200 ", 0) != 0)
        GTEST_SKIP() << "jamnntpd did not start: " << output << read_file(dir.file("server.log"));

    std::vector<Article> articles = parse_articles(output);
    ASSERT_EQ(articles.size(), 2u) << output;
    for (size_t k = 0; k < 2; k++) {
        SCOPED_TRACE(posted[k].to);
        const Article &a = articles[k];
        EXPECT_EQ(a.headers.at("X-JAM-From"), "Sysop <" + std::string(kDemoAddress) + ">");
        EXPECT_EQ(a.headers.at("X-Comment-To"), posted[k].to);
        EXPECT_EQ(a.headers.at("X-JAM-To"), posted[k].to + " <" + kDemoAddress + ">");
        EXPECT_EQ(a.headers.at("Subject"), posted[k].subject);
        EXPECT_EQ(a.headers.at("X-JAM-PID"), "VARNO1.1");
        EXPECT_EQ(a.headers.at("Content-Type"), "text/plain; charset=gb2312; format=fixed");
        EXPECT_EQ(a.body, lines_of(posted[k].notice)) << output;
    }
}

// The notice names its charset itself (the kludge "CHRS: GB2312 2"): with
// neither a default charset in the xlat file nor one for the group, only a
// rule for GB2312 beside Debian's sample rules, the server still labels the
// notice gb2312 and passes the subject's and the reason's bytes unchanged,
// instead of reading them as CP437 or as unknown-8bit.
TEST(JamNntpd, NoticeNamesItsCharsetWithoutADefault)
{
    const std::string missing = server_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;

    std::vector<BoardUser> users = three_user_board();
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));
    std::vector<Posted> posted = post_through_the_door(dir, users, {{1, "20", "违反站规"}});
    ASSERT_EQ(posted.size(), 1u);

    std::string output = read_over_nntp(dir, "",
                                        "chsdir /usr/share/jamnntpd/xlat\n"
                                        "read CP437 iso-8859-1 437_iso.chs\n"
                                        "readalias IBMPC CP437\n"
                                        "read GB2312 gb2312\n"
                                        "defaultpost iso-8859-1\n"
                                        "post iso-8859-1 IBMPC iso_437.chs\n", 1);
    if (output.rfind("200 ", 0) != 0)
        GTEST_SKIP() << "jamnntpd did not start: " << output << read_file(dir.file("server.log"));

    std::vector<Article> articles = parse_articles(output);
    ASSERT_EQ(articles.size(), 1u) << output;
    const Article &a = articles[0];
    EXPECT_EQ(a.headers.at("Content-Type"), "text/plain; charset=gb2312; format=fixed") << output;
    EXPECT_EQ(a.headers.at("Subject"), "=== 降级通知单 ===");
    EXPECT_EQ(a.body, lines_of(posted[0].notice)) << output;
    bool reason_found = false;
    for (const std::string &line : a.body)
        reason_found = reason_found || line.find("降级的理由:违反站规 ") != std::string::npos;
    EXPECT_TRUE(reason_found) << output;
}

}  // namespace
