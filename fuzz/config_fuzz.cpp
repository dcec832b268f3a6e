// door.cfg with a custom door information file: the file is read as the
// kit reads it at start-up, every keyword line going to the kit's table and
// the door's own handler.  Input: door.cfg, then the custom file CALLER.DAT.
// Checks: every setting stays terminated within its size, and every keyword
// line the handler sees begins a physical line of the file (of its GB2312
// form, when the file is UTF-8), so the tail of an over-long line never
// counts as a line of its own.
#include "fuzz_support.h"

#include "kit/board/config_file.h"
#include "kit/board/file_charset.h"
#include "kit/board/kit_config.h"
#include "kit/odkit.h"
#include "notice/door_settings.h"

#include <cstring>

namespace {

std::vector<std::string> seen_keywords;

void record_line(char *keyword, char *options)
{
    FUZZ_CHECK(strlen(keyword) <= 32, "keyword over 32 characters");
    FUZZ_CHECK(strlen(options) <= 256, "value over 256 characters");
    seen_keywords.push_back(keyword);
    custom_line_function(keyword, options);
}

std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The keyword a physical line begins with, as the reader forms it.
std::string leading_keyword(const std::string &line)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return "";
    static const std::string ends(" \t\r\n;\0", 6);   // a NUL ends the reader's line too
    size_t end = line.find_first_of(ends, at);
    std::string word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return upper(word.substr(0, 32));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 2);
    fuzz_clear_workdir();
    fuzz_write("door.cfg", parts[0]);
    fuzz_write("CALLER.DAT", parts[1]);

    od_control = tODControl{};
    JamName[0] = users_full_path[0] = Origin[0] = Address[0] = 0;
    od_control.od_config_function = record_line;
    seen_keywords.clear();
    // The FileCharset keyword of an earlier input must not decide for this
    // one, as it never outlives the process in the door.
    file_charset_set(FILE_CHARSET_AUTO);
    // The lines as the reader gets them: a UTF-8 file converted to GB2312.
    std::string text;
    if (FILE *f = file_charset_open_as_gb(fopen("door.cfg", "rb"), nullptr, true)) {
        for (int c; (c = getc(f)) != EOF;) text.push_back(static_cast<char>(c));
        fclose(f);
    }
    kit_config_begin();
    config_file_read();
    kit_config_end();
    kit_config_settle_node();
    kit_config_defaults();
    fuzz_check_settings();

    std::vector<std::string> starts;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        starts.push_back(leading_keyword(text.substr(at, end - at)));
        at = end + 1;
    }
    for (const std::string &k : seen_keywords) {
        bool found = false;
        for (const std::string &s : starts) found = found || s == k;
        FUZZ_CHECK(found, "keyword " + k + " begins no line of the file");
    }
    return 0;
}
