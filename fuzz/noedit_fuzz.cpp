// NOEDIT.TXT, the protected-user list.  Input: the list, then the name
// asked for.  Checks: the answer is the one a plain reading of the list
// gives (a line equal to the name with ASCII letters folded, carriage
// returns dropped, the list ending at a Ctrl-Z, lines over 79 bytes never
// matching), and asking twice gives the same answer.
#include "fuzz_support.h"

#include "users/noedit.h"

#include <cstdio>
#include <cstring>

namespace {

std::string folded(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool expected_listed(std::string list, const std::string &name)
{
    size_t stop = list.find('\x1A');
    if (stop != std::string::npos) list.resize(stop);
    std::string plain;
    for (char c : list)
        if (c != '\r') plain += c;
    std::string wanted = folded(name.substr(0, 39));
    size_t at = 0;
    for (;;) {
        size_t end = plain.find('\n', at);
        std::string line = plain.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.size() <= 79 && folded(line.c_str()) == wanted) return true;
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 2);
    std::string name = parts[1].c_str();
    fuzz_clear_workdir();
    fuzz_write("NOEDIT.TXT", parts[0]);
    nfp = fopen("NOEDIT.TXT", "r");
    FUZZ_CHECK(nfp != nullptr, "list not opened");
    int listed = Find_NO_Edit(name.c_str());
    FUZZ_CHECK(listed == (expected_listed(parts[0], name) ? 1 : 0), "answer differs from the list");
    FUZZ_CHECK(Find_NO_Edit(name.c_str()) == listed, "a second question gave another answer");
    fclose(nfp);
    nfp = nullptr;
    return 0;
}
