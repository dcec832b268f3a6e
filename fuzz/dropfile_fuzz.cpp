// Every door information file reader with the write-back at the end of the
// call.  Input: the file's name (one of the search table's, or a byte that
// picks one), the file, and for EXITINFO.BBS the DORINFO1.DEF beside it.
// Checks: the call values stay terminated; the write-back changes only the
// lines (or record fields) that carry the call's values, adds and drops no
// line, and reading the written file again gives the values written.
#include "fuzz_support.h"

#include "kit/board/cmdline.h"
#include "kit/board/dropfile.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/dropfile_write.h"
#include "kit/board/kit_config.h"
#include "kit/odkit.h"

#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

const char *const file_names[] = {
    "EXITINFO.BBS", "DORINFO1.DEF", "door.sys", "CHAIN.TXT", "SFDOORS.DAT", "DOOR.SYS",
    "CALLINFO.BBS", "SFMAIN.DAT", "SFFILE.DAT", "SFMESS.DAT", "SFSYSOP.DAT",
};
constexpr size_t NAME_COUNT = sizeof file_names / sizeof *file_names;

const char *pick_name(const std::string &part)
{
    for (const char *name : file_names)
        if (strcmp(part.c_str(), name) == 0) return name;
    return file_names[part.empty() ? 0 : static_cast<unsigned char>(part[0]) % NAME_COUNT];
}

// The start of the call as far as the drop file goes, from fresh values.
bool start_call()
{
    od_control = tODControl{};
    cmdline_state = CmdLineState{};
    call_start = CallStart{};
    call_start.start_time = time(nullptr);   // as the start of a call takes it
    od_control.user_timelimit = 60;
    od_control.user_ansi = true;
    od_control.od_node = 1;
    cmdline_state.parsed = true;
    kit_config_begin();
    kit_config_end();
    kit_config_settle_node();
    if (!dropfile_choose_source()) return false;
    dropfile_settle_call();
    return true;
}

std::vector<std::string> lines_of(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            return lines;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
}

// How many lines each text kind writes from the call.
int lines_written(uint8_t kind)
{
    switch (kind) {
    case DROPFILE_CHAIN_TXT: return 2;
    case DROPFILE_SFDOORS: return 2;
    case DROPFILE_DOOR_SYS:
    case DROPFILE_DOOR_SYS_52: return 6;
    case DROPFILE_DOOR_SYS_SHORT: return 5;
    default: return -1;
    }
}

void check_text_kind(const std::string &name, const std::string &before, uint8_t kind,
                     uint16_t security, int16_t minutes)
{
    std::string after = fuzz_read(name);
    if (!drop_text.whole) {
        FUZZ_CHECK(after == before, "a file too large to hold was rewritten");
        return;
    }
    std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
    FUZZ_CHECK(old_lines.size() == new_lines.size(), "the write-back added or dropped a line");
    int changed = 0;
    for (size_t i = 0; i < old_lines.size(); i++) changed += old_lines[i] != new_lines[i];
    FUZZ_CHECK(changed <= lines_written(kind), "lines the call does not hold were changed");

    FUZZ_CHECK(start_call(), "the written file cannot be read again");
    FUZZ_CHECK(od_control.od_info_type == kind, "the written file reads as another kind");
    FUZZ_CHECK(od_control.user_timelimit == minutes, "minutes left do not read back");
    if (kind != DROPFILE_DOOR_SYS_SHORT)
        FUZZ_CHECK(od_control.user_security == security, "security does not read back");
}

void check_exitinfo(const std::string &before, uint8_t kind)
{
    std::string after = fuzz_read("EXITINFO.BBS");
    FUZZ_CHECK(after.size() == before.size(), "EXITINFO.BBS changed its size");
    std::string a = after, b = before;
    auto mask = [&](size_t offset, size_t length) {
        for (size_t i = offset; i < offset + length && i < a.size(); i++) a[i] = b[i] = 0;
    };
    mask(241, 36 + 26);   // name and location
    if (kind == DROPFILE_EXITINFO_RA2) {
        mask(691, 2);
        mask(721, 2);
        mask(1293, 2);
    } else {
        mask(373, 2);
        mask(387, 2);
        mask(435, 2);
    }
    FUZZ_CHECK(a == b, "EXITINFO.BBS bytes outside the call's fields changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 3);
    fuzz_clear_workdir();
    std::string name = pick_name(parts[0]);
    fuzz_write(name, parts[1]);
    if (name == "EXITINFO.BBS") fuzz_write("DORINFO1.DEF", parts[2]);
    std::string before = parts[1];
    std::string dorinfo_before = fuzz_read("DORINFO1.DEF");

    bool read = start_call();
    fuzz_check_settings();
    if (!read) return 0;

    // The values the call hands back.
    uint16_t security = static_cast<uint16_t>(size * 7919u);
    int16_t minutes = static_cast<int16_t>((size * 104729u) % 32768u);
    uint8_t kind = od_control.od_info_type;
    std::string path = call_start.path;
    std::string read_name = path.substr(path.rfind('/') + 1);
    std::string read_before = fuzz_read(read_name);
    od_control.user_security = security;
    od_control.user_timelimit = minutes;
    dropfile_write_back(0);

    if (lines_written(kind) >= 0) {
        check_text_kind(read_name, read_before, kind, security, minutes);
    } else if (kind == DROPFILE_EXITINFO || kind == DROPFILE_EXITINFO_EXT ||
               kind == DROPFILE_EXITINFO_902 || kind == DROPFILE_EXITINFO_RA2) {
        check_exitinfo(before, kind);
        FUZZ_CHECK(fuzz_read("DORINFO1.DEF") == dorinfo_before, "DORINFO1.DEF was written");
    } else {
        FUZZ_CHECK(fuzz_read(read_name) == read_before, "a kind without a record was written");
    }
    return 0;
}
