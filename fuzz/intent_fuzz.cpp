// The settling of a left intent record on hostile files: the record
// LEVELINT.1 (any user who can write the door's directory may have put
// anything there), the user file and the JAM base.  Input: the intent
// record, USERS.BBS, and the .jhr, .jdt and .jdx files.  Judged first, then
// settled.  Checks: judging changes no file; the settling changes at most
// the level of one whole record of the user file (to the intent's new
// level, when it says it applied it), never its size; the base only cut
// back to a prefix of .jhr or .jdt, each only when it says so, else
// unchanged but for the base header's counters when it says it repaired
// them, and never a header an index record leads to nor its text;
// TEMPMSG.TMP written only when it says so, for a notice whose change
// stands; the intent record removed exactly when it was settled, not
// left.
#include "fuzz_support.h"

#include "notice/level_settle.h"
#include "users/users_bbs.h"

#include <cstring>

namespace {

std::vector<std::string> all_files()
{
    std::vector<std::string> files;
    for (const char *name : {"LEVELINT.1", "USERS.BBS", "BASE.jhr", "BASE.jdt", "BASE.jdx"})
        files.push_back(fuzz_read(name));
    return files;
}

bool is_prefix(const std::string &part, const std::string &whole)
{
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The user file as before but for the Security bytes of one whole record.
bool only_one_level_changed(const std::string &before, const std::string &after, const Settle_Report &r)
{
    if (before.size() != after.size()) return false;
    for (size_t i = 0; i < after.size(); i++) {
        if (after[i] == before[i]) continue;
        const size_t record = i / 1016, at = i % 1016;
        if (r.outcome != SETTLE_APPLIED || (at != 450 && at != 451)) return false;
        if ((int64_t)record != r.intent.index || (record + 1) * 1016 > after.size()) return false;
    }
    return true;
}

uint32_t le32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | (uint8_t)s[at + i];
    return v;
}

// Every header an index record written since the change was planned
// (from the record it planned on) led to, and its text, lie within the
// files after as they did before: a cut never takes bytes the index leads
// to.  Records before it were there before the post and led to none of
// its bytes.
bool referenced_bytes_kept(const std::vector<std::string> &before, const std::vector<std::string> &after,
                           const Settle_Report &r)
{
    const std::string &jhr = before[2], &jdx = before[4];
    const size_t first = r.intent.after.jdx >= 8 ? (size_t)(r.intent.after.jdx - 8) / 8 * 8 : 0;
    for (size_t k = first; k + 8 <= jdx.size(); k += 8) {
        const uint64_t pos = le32(jdx, k + 4);
        if (pos < 1024 || pos + 76 > jhr.size() || jhr.compare(pos, 4, "JAM\0", 4) != 0) continue;
        const uint64_t header_end = pos + 76 + le32(jhr, pos + 8), text_end = (uint64_t)le32(jhr, pos + 60) + le32(jhr, pos + 64);
        if (header_end <= jhr.size() && header_end > after[2].size()) return false;
        if (text_end <= before[3].size() && text_end > after[3].size()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 5);
    fuzz_clear_workdir();
    const char *names[] = {"LEVELINT.1", "USERS.BBS", "BASE.jhr", "BASE.jdt", "BASE.jdx"};
    for (int i = 0; i < 5; i++) fuzz_write(names[i], parts[i]);
    snprintf(users_full_path, sizeof users_full_path, "USERS.BBS");
    FUZZ_CHECK(Open_User_File("USERS.BBS") == 1, "user file not opened");
    Level_Settings settings;
    memset(&settings, 0, sizeof settings);
    snprintf(settings.jam_base, sizeof settings.jam_base, "BASE");
    settings.node = 1;
    settings.lock_timeout_ms = 0;

    const std::vector<std::string> before = all_files();
    Settle_Report judged, settled;
    const Settle_Outcome outcome = Settle_Intent(1, settings, false, &judged);
    FUZZ_CHECK(all_files() == before, "judging changed a file");
    FUZZ_CHECK(Settle_Intent(1, settings, true, &settled) == outcome, "the settling did not do as judged");
    FUZZ_CHECK_FIELD(settled.intent.name);
    FUZZ_CHECK_FIELD(settled.intent.msgid);
    const std::vector<std::string> after = all_files();

    FUZZ_CHECK(only_one_level_changed(before[1], after[1], settled), "the user file changed beyond one level");
    if (outcome == SETTLE_APPLIED) {
        const size_t at = (size_t)settled.intent.index * 1016 + 450;
        FUZZ_CHECK(at + 2 <= after[1].size() && (uint8_t)after[1][at] == settled.intent.new_level &&
                       after[1][at + 1] == 0,
                   "applied, but the record does not hold the new level");
    }
    for (int i = 2; i < 5; i++) {
        const bool cut = (i == 2 && settled.cut_jhr) || (i == 3 && settled.cut_jdt);
        if (outcome == SETTLE_CUT_BACK && cut) {
            FUZZ_CHECK(is_prefix(after[i], before[i]) && after[i] != before[i], "a cut left more than a prefix");
        } else if (i == 2 && settled.counters_repaired) {
            std::string expected = before[i];
            expected.replace(8, 8, after[i], 8, 8);
            FUZZ_CHECK(after[i] == expected, "more than the counters of .jhr changed");
        } else {
            FUZZ_CHECK(after[i] == before[i], "the base changed");
        }
    }
    FUZZ_CHECK(referenced_bytes_kept(before, after, settled), "a cut took bytes an index record leads to");
    bool notice_file = false;
    fuzz_read("TEMPMSG.TMP", &notice_file);
    FUZZ_CHECK(notice_file == settled.notice_file_placed, "TEMPMSG.TMP written, or not, unlike the report");
    FUZZ_CHECK(!notice_file || outcome == SETTLE_APPLIED || outcome == SETTLE_ALREADY_DONE,
               "TEMPMSG.TMP written for a change that does not stand");
    bool intent_there = false;
    fuzz_read("LEVELINT.1", &intent_there);
    const bool settled_away = outcome != SETTLE_LEFT && outcome != SETTLE_NOTHING;
    FUZZ_CHECK(settled_away != intent_there, "the intent record kept or removed wrongly");
    FUZZ_CHECK(settled_away == settled.removed, "the report's removal is not what happened");
    fclose(ufp);
    ufp = nullptr;
    return 0;
}
