// The level history reader on hostile bases.  Input: the .jhr, .jdt and
// .jdx files, the user's name and the number of entries to pass (a decimal
// line).  Checks: the files stay byte for byte as they were; a page holds
// at most the entries asked for and no more than the total leaves behind
// the ones passed; every entry's texts are terminated within their fields
// and its levels are digits; reading the pages one by one finds as many
// entries as the total says; the walk over anyone's notices (which reads
// the files ahead in windows) finds every one of the user's notices that
// the walk by the index's checksum finds, and its entries are as sound.
#include "fuzz_support.h"

#include "notice/level_history.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int PAGE = 17;

void check_entry(const HistoryEntry &e)
{
    FUZZ_CHECK_FIELD(e.OldLevel);
    FUZZ_CHECK_FIELD(e.NewLevel);
    FUZZ_CHECK_FIELD(e.FromWho);
    FUZZ_CHECK_FIELD(e.ToWho);
    FUZZ_CHECK_FIELD(e.Reason);
    for (const char *level : {e.OldLevel, e.NewLevel}) {
        FUZZ_CHECK(level[0] != 0, "an empty level");
        for (const char *p = level; *p; p++) FUZZ_CHECK(*p >= '0' && *p <= '9', "a level not digits");
    }
}

// Counts the notices a walk hands over, and those to one name.
struct Walk_Count {
    const char *name;
    int32_t all, to_name;
};

int count_notice(const HistoryEntry &e, void *context)
{
    Walk_Count &c = *(Walk_Count *)context;
    check_entry(e);
    c.all++;
    if (strcmp(e.ToWho, c.name) == 0) c.to_name++;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 5);
    fuzz_clear_workdir();
    const std::string &jhr = parts[0], &jdt = parts[1], &jdx = parts[2];
    fuzz_write("BASE.jhr", jhr);
    fuzz_write("BASE.jdt", jdt);
    fuzz_write("BASE.jdx", jdx);
    std::string name = parts[3].c_str();
    int32_t skip = (int32_t)(strtoul(parts[4].c_str(), nullptr, 10) % 64);

    HistoryEntry rows[PAGE];
    int filled = -1;
    int32_t total = -1;
    History_Result result = Read_Level_History("BASE", name.c_str(), skip, rows, PAGE, &filled, &total);
    FUZZ_CHECK(filled >= 0 && filled <= PAGE, "more entries than asked for");
    FUZZ_CHECK(total >= 0, "a negative total");
    FUZZ_CHECK(filled <= (total > skip ? total - skip : 0), "more entries than the total leaves");
    if (result != HISTORY_READ) FUZZ_CHECK(filled == 0 && total == 0, "a failed read gave entries");
    for (int i = 0; i < filled; i++) check_entry(rows[i]);

    int32_t seen = 0;
    for (int32_t from = 0; from < total; from += PAGE) {
        int n = -1;
        int32_t again = -1;
        Read_Level_History("BASE", name.c_str(), from, rows, PAGE, &n, &again);
        FUZZ_CHECK(again == total, "the total changed between readings");
        seen += n;
    }
    FUZZ_CHECK(seen == total, "the pages do not add up to the total");

    Walk_Count anyone = {name.c_str(), 0, 0};
    History_Result walked = Walk_Level_History("BASE", HistoryQuery{nullptr, nullptr}, count_notice, &anyone);
    // A name longer than a name subfield holds is compared cut, as read.
    if (walked == HISTORY_READ && result == HISTORY_READ && name.size() < HISTORY_NAME_SIZE - 1)
        FUZZ_CHECK(anyone.to_name >= total, "the walk over anyone's notices missed one of the user's");
    FUZZ_CHECK(fuzz_read("BASE.jhr") == jhr && fuzz_read("BASE.jdt") == jdt &&
                   fuzz_read("BASE.jdx") == jdx,
               "reading changed the base");
    return 0;
}
