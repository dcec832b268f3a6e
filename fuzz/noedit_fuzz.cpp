// NOEDIT.TXT, the protected-user list.  Input: the list, then the name
// asked for.  Checks: the answer is the one a plain reading of the list
// gives (a line equal to the name with ASCII letters folded, carriage
// returns dropped, the list ending at a Ctrl-Z, lines over 79 bytes never
// matching), and asking twice gives the same answer.  The same bytes
// opened as the door opens the list (read whole, judged, UTF-8 and UTF-16
// converted): a list that is there is read or protects everyone, one read
// as GB2312 answers as the plain reading does, and the line that describes
// it holds no byte a terminal would act on.
#include "fuzz_support.h"

#include "kit/odkit.h"
#include "users/noedit.h"
#include "users/noedit_open.h"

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

    Open_No_Edit_List();
    FUZZ_CHECK(No_Edit_List.found != NOEDIT_NONE, "a list that is there was not found");
    if (No_Edit_List.found == NOEDIT_READ) {
        FUZZ_CHECK(nfp != nullptr && No_Edit_All == 0, "a list read without its stream");
        if (No_Edit_List.reading == OD_TEXT_GB2312)
            FUZZ_CHECK(Find_NO_Edit(name.c_str()) == listed, "the opened list answers otherwise");
    } else {
        FUZZ_CHECK(No_Edit_All == 1 && Find_NO_Edit(name.c_str()) == 1, "a list not read protects someone less");
    }
    char text[2048];
    Describe_No_Edit_List(text, sizeof text);
    char safe[sizeof text];
    safe_text_copy(safe, sizeof safe, text);
    FUZZ_CHECK(strcmp(safe, text) == 0, "the list's line holds a byte a terminal would act on");
    Close_No_Edit_List();
    return 0;
}
