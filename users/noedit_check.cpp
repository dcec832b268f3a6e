// Which names of the protected-user list no record holds; see
// noedit_check.h.  The list's names are folded into a small open hash
// table; every record's name is folded and looked up only when a name of
// its length is in the list, so that a scan of a million records costs
// little more than reading them.
#include "users/noedit_check.h"

#include "users/noedit.h"
#include "users/search.h"
#include "users/users_bbs.h"

#include <cstdint>
#include <cstring>

constexpr int TABLE_SLOTS = 2 * NOEDIT_CHECK_NAMES;   // a power of two
static_assert((TABLE_SLOTS & (TABLE_SLOTS - 1)) == 0);
constexpr int SHOWN_MAX = (int)(sizeof(((No_Edit_Check *)nullptr)->missing_name) /
                                sizeof(((No_Edit_Check *)nullptr)->missing_name[0]));
constexpr int BLANKED_SHOWN_MAX = (int)(sizeof(((No_Edit_Check *)nullptr)->blanked_name) /
                                        sizeof(((No_Edit_Check *)nullptr)->blanked_name[0]));

// One name of the list: folded for the lookup, as read for the report; the
// line of the other reading it belongs to, when the list is read twice.  A
// line with blanks at its ends is looked for a second time without them
// (trimmed), only to tell the sysop that it protects nobody.
struct Listed_Name {
    char folded[NOEDIT_NAME_TEXT];
    char as_read[NOEDIT_NAME_TEXT];
    uint8_t length;
    int line;
    bool trimmed;
    bool found;        // the line is a user's name
    bool blank_hit;    // trimmed: without its end blanks it is a user's name
};

static Listed_Name Names[NOEDIT_CHECK_NAMES];
static int Name_Count;
static int16_t Table[TABLE_SLOTS];        // index into Names + 1, 0 empty
static bool Length_Listed[USER_NAME_MAX + 1];
static int Unfound;                       // names not yet in a record

static uint32_t hash_of(const uint8_t *text, size_t length)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; i++) h = (h ^ text[i]) * 16777619u;
    return h;
}

static uint8_t fold_byte(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? (uint8_t)(c - 'a' + 'A') : c;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Adds text (its line's number in the list) to the names and, when it
// could be a user's name, to the table; false when there is no room left.
static bool add_entry(const char *text, size_t length, int number, bool trimmed)
{
    if (Name_Count == NOEDIT_CHECK_NAMES) return false;
    Listed_Name &n = Names[Name_Count];
    memcpy(n.as_read, text, length);
    n.as_read[length] = 0;
    memcpy(n.folded, n.as_read, length + 1);
    Fold_Ascii(n.folded);
    n.length = (uint8_t)length;
    n.line = number;
    n.trimmed = trimmed;
    n.found = n.blank_hit = false;
    Name_Count++;
    if (length > (size_t)USER_NAME_MAX) return true;   // longer than any name: never in a record
    Length_Listed[length] = true;
    const uint32_t h = hash_of((const uint8_t *)n.folded, length);
    for (uint32_t slot = h & (TABLE_SLOTS - 1);; slot = (slot + 1) & (TABLE_SLOTS - 1)) {
        if (Table[slot] == 0) {
            Table[slot] = (int16_t)Name_Count;
            return true;
        }
    }
}

// Adds the line, and the line without its end blanks when it has some;
// false when there was no room for them.
static bool add_name(const char *line, int number)
{
    const size_t length = strnlen(line, NOEDIT_NAME_TEXT - 1);
    if (!add_entry(line, length, number, false)) return false;
    size_t from = 0, to = length;
    while (from < to && is_blank(line[from])) from++;
    while (to > from && is_blank(line[to - 1])) to--;
    if (to == from || to - from == length) return true;   // blanks alone, or none at its ends
    return add_entry(line + from, to - from, number, true);
}

// Marks every listed name equal to the folded text as found.
static void look_up(const uint8_t *folded, size_t length)
{
    const uint32_t h = hash_of(folded, length);
    for (uint32_t slot = h & (TABLE_SLOTS - 1); Table[slot] != 0; slot = (slot + 1) & (TABLE_SLOTS - 1)) {
        Listed_Name &n = Names[Table[slot] - 1];
        if (n.found || n.length != length || memcmp(n.folded, folded, length) != 0) continue;
        if (n.trimmed) {
            n.blank_hit = true;   // the line itself may still be found
            continue;
        }
        n.found = true;
        Unfound--;
        // The same line in the other reading is this line: found too.
        for (int i = 0; i < Name_Count; i++)
            if (!Names[i].found && Names[i].line == n.line) {
                Names[i].found = true;
                Unfound--;
            }
    }
}

static int visit_record(const uint8_t *record, void *)
{
    size_t length;
    const uint8_t *name = Stored_Name(record, &length);
    if (!Length_Listed[length]) return 0;
    uint8_t folded[USER_NAME_MAX];
    for (size_t i = 0; i < length; i++) folded[i] = fold_byte(name[i]);
    look_up(folded, length);
    return Unfound == 0;   // every name found: the rest need not be read
}

// Reads the lines of f as Find_NO_Edit does; empty lines name nobody.
// Returns how many lines name someone.
static int read_lines(FILE *f, bool *too_many)
{
    char Line[NOEDIT_NAME_TEXT];
    int number = 0, names = 0;
    rewind(f);
    for (;;) {
        int n = Read_A_Line(f, Line);
        if (n < 0) break;
        number++;
        if (n > 1) {
            Line[n - 1] = 0;
            names++;
            if (!add_name(Line, number)) *too_many = true;
        }
        if (feof(f)) break;
    }
    return names;
}

// True when a name before Names[i] gives the same line (its other reading).
static bool line_seen_before(int i)
{
    for (int j = 0; j < i; j++)
        if (Names[j].line == Names[i].line && !Names[j].trimmed) return true;
    return false;
}

// True when the line, without its end blanks, is a user's name.
static bool line_blank_hit(int line)
{
    for (int j = 0; j < Name_Count; j++)
        if (Names[j].line == line && Names[j].blank_hit) return true;
    return false;
}

void Check_No_Edit_Names(FILE *const *lists, int count, No_Edit_Check *result)
{
    memset(result, 0, sizeof *result);
    memset(Table, 0, sizeof Table);
    memset(Length_Listed, 0, sizeof Length_Listed);
    Name_Count = 0;
    int first_reading_names = -1;
    for (int i = 0; i < count; i++) {
        if (!lists[i]) continue;
        const int names = read_lines(lists[i], &result->too_many);
        if (first_reading_names < 0) first_reading_names = names;
    }
    result->names = first_reading_names < 0 ? 0 : first_reading_names;
    Unfound = Name_Count;
    if (Name_Count > 0) Scan_User_Records(0, visit_record, nullptr);
    // Reported once per line of the list, in its first reading's words.
    for (int i = 0; i < Name_Count; i++) {
        if (Names[i].found || Names[i].trimmed || line_seen_before(i)) continue;
        if (line_blank_hit(Names[i].line)) {
            result->blanked++;
            if (result->blanked_shown < BLANKED_SHOWN_MAX)
                memcpy(result->blanked_name[result->blanked_shown++], Names[i].as_read, NOEDIT_NAME_TEXT);
        } else {
            result->missing++;
            if (result->shown < SHOWN_MAX)
                memcpy(result->missing_name[result->shown++], Names[i].as_read, NOEDIT_NAME_TEXT);
        }
    }
}
