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

TEST(JamNntpd, ReadsTheDoorsNoticesOverNntp)
{
    if (access(kServer, X_OK) != 0) GTEST_SKIP() << "jamnntpd is not installed: " << kServer
                      << " comes with the Debian package jamnntpd:i386 (.ci/run installs it)";
    std::string probe;
    if (!run_shell("unshare -rn sh -c 'ip link set lo up' 2>&1", &probe))
        GTEST_SKIP() << "no network namespace for the server (unshare -rn needs unprivileged "
                        "user namespaces, or root, and ip from iproute2): "
                     << probe;

    std::vector<BoardUser> users = three_user_board();
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));

    // Two notices through the door: one lowers the GB2312-named user, one
    // raises Tom.
    std::vector<Posted> posted;
    {
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        struct Change {
            int row;
            std::string level, reason;
        } changes[] = {{1, "20", "违反站规"}, {2, "30", "welcome"}};
        for (const Change &c : changes) {
            run.settle(200);
            for (int i = 0; i < c.row; i++) run.send(DOWN);
            run.send("\r");
            run.settle(250);
            run.send(c.level + "\r");
            run.settle(250);
            run.send(c.reason + "\r");
            std::string ok = "===> OK, 通知信号为" + std::to_string(posted.size() + 1);
            ASSERT_TRUE(run.wait_for_text(ok)) << run.screen().dump();
            posted.push_back({users[c.row].name,
                              c.row == 1 ? "=== 降级通知单 ===" : "=== 升级通知单 ===",
                              read_file(dir.file("TEMPMSG.TMP"))});
            run.settle(300);
            for (int i = 0; i < c.row; i++) run.send("\x1b[A");
        }
        run.send("\x1b");
        ASSERT_EQ(run.wait_exit(), 0);
    }

    ASSERT_TRUE(write_text(dir.file("groups"), "NOTICES A " + std::string(kDemoAddress) + " " +
                                                   dir.file("NOTICES") + " GB2312\n"));
    ASSERT_TRUE(write_text(dir.file("allow"), "127.0.0.1 * *\n"));
    ASSERT_TRUE(write_text(dir.file("users"), ""));
    // The base's text is GB2312: passed through untranslated and labelled so.
    ASSERT_TRUE(write_text(dir.file("xlat"), "defaultread GB2312\nread GB2312 gb2312\n"
                                             "defaultpost gb2312\npost gb2312 GB2312\n"));
    ASSERT_TRUE(write_text(dir.file("client.py"), kClient));
    const std::string d = "'" + dir.path() + "'";
    std::string output;
    run_shell("cd " + d + " && timeout 30 unshare -rn sh -c '"
              "ip link set lo up && "
              "{ " + kServer + " -p 5119 -g groups -a allow -u users -x xlat -noencode"
              " -def_flowed off -l server.log & server=$!; "
              "trap \"kill $server\" EXIT; python3 client.py 5119 1 2; }' 2>&1",
              &output);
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

}  // namespace
