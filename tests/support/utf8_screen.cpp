// pyte run as a child process on a temporary file of the caller's bytes.
#include "tests/support/utf8_screen.h"

#include "kit/line/charset.h"
#include "tests/support/pty_harness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace {

const char kScript[] = SOURCE_DIR "/tests/support/utf8_screen.py";

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t end = text.find(sep, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

}  // namespace

// The Python that has pyte: Debian's own (which python3-pyte serves) before
// whatever python3 comes first on PATH.  Empty when none has it.
static const std::string &python_with_pyte()
{
    static std::string found;
    static bool looked;
    if (looked) return found;
    looked = true;
    for (const char *python : {"/usr/bin/python3", "python3"}) {
        const std::string command = std::string(python) + " -c 'import pyte' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            found = python;
            break;
        }
    }
    return found;
}

bool utf8_terminal_available() { return !python_with_pyte().empty(); }

std::vector<std::vector<std::string>> utf8_terminal_cells(const std::string &bytes)
{
    TempDir dir;
    const std::string in = dir.file("caller.bytes");
    std::ofstream(in, std::ios::binary) << bytes;
    if (python_with_pyte().empty()) return {};
    const std::string command = python_with_pyte() + " " + kScript + " " + in;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) return {};
    std::vector<std::vector<std::string>> rows;
    for (const std::string &row : split(out, '\n')) rows.push_back(split(row, '\x1f'));
    if (rows.size() != 25) return {};
    for (const auto &r : rows)
        if (r.size() != 80) return {};
    return rows;
}

std::string gb_view_of_row(const std::vector<std::string> &cells)
{
    std::string gb;
    for (size_t i = 0; i < cells.size(); i++) {
        const std::string &c = cells[i];
        if (c.empty()) continue;   // the right half of the wide character before it
        if (c.size() == 1) {
            gb += c;
            continue;
        }
        unsigned char pair[2];
        if (charset_utf8_to_gb(c.data(), c.size(), pair) == 2) gb.append((const char *)pair, 2);
        else gb += "??";
        const bool wide = i + 1 < cells.size() && cells[i + 1].empty();
        if (!wide) i++;   // the filler cell that keeps the pair's second column
    }
    return gb;
}
