// jamnntpd as a reader of a notice base; see jamnntpd_reader.h.
#include "tests/support/jamnntpd_reader.h"

#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
// Goes unquoted into the shell command of read_over_nntp, so the path must hold no blanks.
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

}  // namespace

// Empty lines are kept, since parse_articles finds the end of the headers by one: "a\n\nb\n" gives
// "a", "" and "b", with nothing after the last line end.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(rstrip(text.substr(from, at - from)));
    if (from < text.size()) lines.push_back(rstrip(text.substr(from)));
    return lines;
}

// All three loops advance the same index: the headers stop at the empty line, the body at "=====",
// and the outer loop steps past that. A refused article has no "220 " line and is left out, so
// positions in the result need not match article numbers.
std::vector<Article> parse_articles(const std::string &output)
{
    std::vector<Article> articles;
    std::vector<std::string> lines = lines_of(output);
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("220 ", 0) != 0) continue;
        Article a;
        for (i++; i < lines.size() && !lines[i].empty(); i++) {
            // Splits at the first ": ", so "Subject: Re: x" gives "Subject" and "Re: x". A header
            // with no value has lost its trailing blank in lines_of and is not stored; a repeated
            // one keeps its last value.
            size_t colon = lines[i].find(": ");
            if (colon != std::string::npos)
                a.headers[lines[i].substr(0, colon)] = lines[i].substr(colon + 2);
        }
        for (i++; i < lines.size() && lines[i] != "====="; i++) a.body.push_back(lines[i]);
        articles.push_back(a);
    }
    return articles;
}

std::string jamnntpd_missing()
{
    if (access(kServer, X_OK) != 0)
        return std::string("jamnntpd is not installed: ") + kServer +
               " comes with the Debian package jamnntpd:i386 (.ci/run installs it)";
    std::string probe;
    // Tries the same namespace set-up that read_over_nntp uses; standard error is joined in so
    // that the reason for a failure reaches the message.
    if (!run_shell("unshare -rn sh -c 'ip link set lo up' 2>&1", &probe))
        return "no network namespace for the server (unshare -rn needs unprivileged user "
               "namespaces, or root, and ip from iproute2): " + probe;
    return "";
}

// A row is both the number of cursor-down keys and the index into users, so users must be in
// screen order and the door must open on the first row.
std::vector<Posted> post_through_the_door(const TempDir &dir, const std::vector<BoardUser> &users,
                                          const std::vector<Change> &changes, int first)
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
        // The door's own number for the notice: with first = 1, the third change waits for 3.
        std::string ok = "===> OK, 通知信号为" + std::to_string(posted.size() + first);
        EXPECT_TRUE(run.wait_for_text(ok)) << run.screen().dump();
        // A level equal to the old one counts as raised.
        bool lowered = std::stoi(c.level) < users[c.row].security;
        posted.push_back({users[c.row].name,
                          lowered ? "=== 降级通知单 ===" : "=== 升级通知单 ===",
                          read_file(dir.file("TEMPMSG.TMP"))});
        // Going back up to the first row lets the next change count its row from the top again.
        run.settle(300);
        for (int i = 0; i < c.row; i++) run.send("\x1b[A");
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    return posted;
}

std::string read_over_nntp(const TempDir &dir, const std::string &group_charset,
                           const std::string &xlat, int count)
{
    write_text(dir.file("groups"), "NOTICES A " + std::string(kDemoAddress) + " " +
                                       dir.file("NOTICES") + " " + group_charset + "\n");
    write_text(dir.file("allow"), "127.0.0.1 * *\n");
    write_text(dir.file("users"), "");
    write_text(dir.file("xlat"), xlat);
    write_text(dir.file("client.py"), kClient);
    // Each number brings its own leading blank, so the list can follow the port directly: a count
    // of 2 gives " 1 2".
    std::string numbers;
    for (int n = 1; n <= count; n++) numbers += " " + std::to_string(n);
    const std::string d = "'" + dir.path() + "'";
    std::string output;
    // The namespace has its own ports, so the fixed 5119 cannot clash with another run. Its
    // loopback starts down and must be brought up first. The server runs in the background while
    // the client retries its connection; the trap stops the server when the inner shell ends, and
    // timeout bounds the whole run. File names are relative to dir, which avoids quoting inside
    // the quoted script.
    run_shell("cd " + d + " && timeout 30 unshare -rn sh -c '"
              "ip link set lo up && "
              "{ " + kServer + " -p 5119 -g groups -a allow -u users -x xlat -noencode"
              " -def_flowed off -l server.log & server=$!; "
              "trap \"kill $server\" EXIT; python3 client.py 5119" + numbers + "; }' 2>&1",
              &output);
    return output;
}

