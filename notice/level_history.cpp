// Reads a user's level history from the JAM base; see level_history.h.  The
// index is walked from its end in chunks, so the newest notices come first;
// a record whose checksum is the user's leads to its header, whose
// recipient must be the user's name byte for byte (the checksum folds the
// letter case, the door does not), and to its text, which must be this
// door's notice form.  Every position and length read from the base is
// checked against the files' sizes before it is used.
#include "notice/level_history.h"

#include "notice/crc32.h"
#include "notice/file_block.h"
#include "notice/jam.h"
#include "notice/notice_text.h"
#include "users/gb_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

constexpr size_t PATH_SIZE = 1024;
constexpr size_t INDEX_CHUNK_RECORDS = 8192;   // 64 KiB of index a read
constexpr size_t SCAN_BLOCK = 256;             // records tested at once
constexpr size_t SUBFIELD_SIZE = 2048;         // the subfields looked at
constexpr size_t TEXT_SIZE = 4096;             // a notice takes under 1 KiB
constexpr uint32_t ATTRIB_DELETED = 0x80000000u;
constexpr uint16_t SUB_SENDERNAME = 2;
constexpr uint16_t SUB_RECEIVERNAME = 3;
constexpr size_t JAM_NAME_MAX = HISTORY_NAME_SIZE - 1;

// The notice form's marks (see notice_text.cpp, which writes them).
static const char Title_Mark[] = "========= ";
static const char Title_Word[] = " 通知单";
static const char Level_Mark[] = "   ┃ 级别变动情况 : ";
static const char Level_Arrow[] = " ==> ";
static const char Reason_Lead[] = "   ┃ ";
static const char Reason_Mark[] = "的理由:";
static const char Frame_Edge[] = "┃";

/* ==== File helpers ==== */

// Opens base + ext for reading as the writer opens the base's files
// (Jam_Open_File); -1 when it cannot be opened or is not a regular file (a
// FIFO in its place must not stop the door: the open does not wait, and
// the file is refused).  *length gets its size.
static int open_part(const char *base, const char *ext, int64_t *length, bool *irregular)
{
    char path[PATH_SIZE];
    int n = snprintf(path, sizeof path, "%s%s", base, ext);
    if (n <= 0 || (size_t)n >= sizeof path) return -1;
    int fd = Jam_Open_File(path, O_RDONLY);
    if (fd < 0) {
        if (errno == EINVAL) *irregular = true;
        return -1;
    }
    *length = file_length(fd);
    return fd;
}

/* ==== The notice text ==== */

// The next line of text from *at: its start and length, CR, LF or CR LF
// ending it.  0 when the text is used up.
static int next_line(const char *text, size_t length, size_t *at, const char **line,
                     size_t *line_length)
{
    if (*at >= length) return 0;
    size_t start = *at, end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n') end++;
    *line = text + start;
    *line_length = end - start;
    if (end < length && text[end] == '\r') end++;
    if (end < length && text[end] == '\n') end++;
    *at = end;
    return 1;
}

// Whether line (length bytes) starts with mark; *rest moves past it.
static bool take_mark(const char **line, size_t *length, const char *mark)
{
    size_t mark_length = strlen(mark);
    if (*length < mark_length || memcmp(*line, mark, mark_length) != 0) return false;
    *line += mark_length;
    *length -= mark_length;
    return true;
}

// The change word the title names ("升级" or "降级"), or null.
static const char *title_word(const char *line, size_t length)
{
    while (length > 0 && *line == ' ') line++, length--;
    if (!take_mark(&line, &length, Title_Mark)) return nullptr;
    const char *words[] = {Change_Word(1, 0), Change_Word(0, 0)};
    for (const char *word : words) {
        const char *rest = line;
        size_t left = length;
        if (take_mark(&rest, &left, word) && take_mark(&rest, &left, Title_Word)) return word;
    }
    return nullptr;
}

// Digits from *line into out (HISTORY_LEVEL_SIZE): 1 to 7 of them.
static bool take_digits(const char **line, size_t *length, char *out)
{
    size_t n = 0;
    while (n < *length && (*line)[n] >= '0' && (*line)[n] <= '9') n++;
    if (n == 0 || n >= HISTORY_LEVEL_SIZE) return false;
    memcpy(out, *line, n);
    out[n] = 0;
    *line += n;
    *length -= n;
    return true;
}

// The level line: "   ┃ 级别变动情况 : %5u ==> %-5u ...┃".
static bool parse_levels(const char *line, size_t length, HistoryEntry *entry)
{
    if (!take_mark(&line, &length, Level_Mark)) return false;
    while (length > 0 && *line == ' ') line++, length--;
    return take_digits(&line, &length, entry->OldLevel) &&
           take_mark(&line, &length, Level_Arrow) &&
           take_digits(&line, &length, entry->NewLevel);
}

// The reason line: "   ┃ <word>的理由:<reason padded>   ┃".  The frame's
// edge and the padding are taken off; the reason is kept whole characters
// within its buffer.
static bool parse_reason(const char *line, size_t length, const char *word, HistoryEntry *entry)
{
    if (!take_mark(&line, &length, Reason_Lead) || !take_mark(&line, &length, word) ||
        !take_mark(&line, &length, Reason_Mark))
        return false;
    const size_t edge = sizeof Frame_Edge - 1;
    if (length >= edge && memcmp(line + length - edge, Frame_Edge, edge) == 0) length -= edge;
    while (length > 0 && line[length - 1] == ' ') length--;
    char work[TEXT_SIZE];
    memcpy(work, line, length);
    work[length] = 0;
    size_t kept = Cut_Gb_Text(work, sizeof entry->Reason - 1);
    memcpy(entry->Reason, work, kept);
    entry->Reason[kept] = 0;
    return true;
}

int Parse_Notice_Text(const char *text, size_t length, HistoryEntry *entry)
{
    if (length >= TEXT_SIZE) return 0;
    // The title, then the level line, then the reason line, in that order.
    enum { WANT_TITLE, WANT_LEVELS, WANT_REASON } want = WANT_TITLE;
    const char *word = nullptr;
    const char *line;
    size_t line_length, at = 0;
    while (next_line(text, length, &at, &line, &line_length)) {
        if (want == WANT_TITLE) {
            word = title_word(line, line_length);
            if (word) want = WANT_LEVELS;
        } else if (want == WANT_LEVELS) {
            if (parse_levels(line, line_length, entry)) want = WANT_REASON;
        } else if (parse_reason(line, line_length, word, entry)) {
            return 1;
        }
    }
    return 0;
}

/* ==== One message ==== */

// A window read ahead in the header or the text file, for a walk over
// anyone's notices: the newest messages' headers, and their texts, lie one
// before the other at the files' ends, so one read serves many.  A user's
// notices lie far apart: they are read one by one.
constexpr size_t WINDOW_SIZE = 16384;
struct Read_Window {
    int64_t start;
    size_t filled;
    uint8_t bytes[WINDOW_SIZE];
};
static Read_Window Jhr_Window, Jdt_Window;
static bool Read_Ahead;

// length bytes at pos of fd into out: through the window w when reading
// ahead (refilled to end where the bytes asked for end), else directly.
static int read_part(Read_Window &w, int fd, int64_t pos, void *out, size_t length)
{
    if (!Read_Ahead || length > WINDOW_SIZE) return read_at(fd, pos, out, length);
    const int64_t end = pos + (int64_t)length;
    if (pos < w.start || end > w.start + (int64_t)w.filled) {
        const int64_t start = end > (int64_t)WINDOW_SIZE ? end - (int64_t)WINDOW_SIZE : 0;
        w.filled = 0;
        if (!read_at(fd, start, w.bytes, (size_t)(end - start))) return 0;
        w.start = start;
        w.filled = (size_t)(end - start);
    }
    memcpy(out, w.bytes + (pos - w.start), length);
    return 1;
}

// The open base and the buffers of one reading.
static int Jhr_Fd = -1, Jdt_Fd = -1, Jdx_Fd = -1;
static int64_t Jhr_Len, Jdt_Len, Jdx_Len;
// The index records of one chunk as words: checksum, header offset, ...
alignas(64) static uint32_t Index_Words[2 * INDEX_CHUNK_RECORDS];
static_assert(sizeof(JDXStru) == 2 * sizeof(uint32_t));
static uint8_t Header_Read[sizeof(JAMHDRrecord) + SUBFIELD_SIZE];
static uint8_t *const Subfields = Header_Read + sizeof(JAMHDRrecord);
static char Text[TEXT_SIZE];

// Finds the first subfield of type in the Subfields read (length bytes):
// its data and length.  false when there is none before the subfields end
// or one of them runs past them.
static bool find_subfield(size_t length, uint16_t type, const uint8_t **data, size_t *data_length)
{
    for (size_t at = 0; at + sizeof(SubHdr) <= length;) {
        SubHdr head;
        memcpy(&head, Subfields + at, sizeof head);
        at += sizeof head;
        size_t len = (uint32_t)head.MsgLen;
        if (len > length - at) return false;
        if ((uint16_t)((uint32_t)head.MsgId & 0xFFFF) == type) {
            *data = Subfields + at;
            *data_length = len;
            return true;
        }
        at += len;
    }
    return false;
}

// Whether the subfield data (length bytes) is name exactly; a null name
// is any.
static bool is_name(const uint8_t *data, size_t length, const char *name)
{
    if (!name) return true;
    size_t name_length = strnlen(name, JAM_NAME_MAX);
    return length == name_length && memcmp(data, name, name_length) == 0;
}

// Copies a name subfield into out (HISTORY_NAME_SIZE bytes).
static void take_name(char *out, const uint8_t *data, size_t length)
{
    if (length > JAM_NAME_MAX) length = JAM_NAME_MAX;
    memcpy(out, data, length);
    out[length] = 0;
}

// Reads the message whose header is at pos into entry, when it is a notice
// of this door's form that the query asks for.  1 when it is.
static int read_notice(uint32_t pos, const HistoryQuery &query, HistoryEntry *entry)
{
    // The header and the first SUBFIELD_SIZE bytes behind it in one read:
    // the names come early in every header.
    JAMHDRrecord header;
    if (pos < (uint32_t)JAM_BASE_HEADER_SIZE || (int64_t)pos + (int64_t)sizeof header > Jhr_Len)
        return 0;
    int64_t behind = Jhr_Len - (int64_t)pos - (int64_t)sizeof header;
    size_t got = behind < (int64_t)SUBFIELD_SIZE ? (size_t)behind : SUBFIELD_SIZE;
    if (!read_part(Jhr_Window, Jhr_Fd, pos, Header_Read, sizeof header + got)) return 0;
    memcpy(&header, Header_Read, sizeof header);
    if (memcmp(header.Signature, "JAM", 4) != 0) return 0;
    if ((uint32_t)header.Attrib & ATTRIB_DELETED) return 0;
    if ((int64_t)header.SubFieldLen > behind) return 0;
    size_t sub_length = header.SubFieldLen < got ? header.SubFieldLen : got;

    const uint8_t *to, *from;
    size_t to_length, from_length;
    if (!find_subfield(sub_length, SUB_RECEIVERNAME, &to, &to_length)) return 0;
    if (!is_name(to, to_length, query.user_name)) return 0;
    if (!find_subfield(sub_length, SUB_SENDERNAME, &from, &from_length)) return 0;
    if (!is_name(from, from_length, query.operator_name)) return 0;

    uint32_t offset = (uint32_t)header.Offset, text_length = (uint32_t)header.TxtLen;
    if (text_length >= TEXT_SIZE || (int64_t)offset + (int64_t)text_length > Jdt_Len) return 0;
    if (!read_part(Jdt_Window, Jdt_Fd, offset, Text, text_length)) return 0;
    if (!Parse_Notice_Text(Text, text_length, entry)) return 0;
    take_name(entry->FromWho, from, from_length);
    take_name(entry->ToWho, to, to_length);
    entry->DateWrite = (uint32_t)header.DateWrite;
    return 1;
}

/* ==== The history ==== */

static void close_base(void)
{
    int *fds[] = {&Jhr_Fd, &Jdt_Fd, &Jdx_Fd};
    for (int *fd : fds) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// The number of index record 0 (the base header's BaseMsgNum).
static uint32_t Base_Msg_Num;

// Opens the three files and checks the base header.
static History_Result open_base(const char *jam_file)
{
    bool irregular = false;
    Jhr_Fd = open_part(jam_file, ".jhr", &Jhr_Len, &irregular);
    Jdt_Fd = open_part(jam_file, ".jdt", &Jdt_Len, &irregular);
    Jdx_Fd = open_part(jam_file, ".jdx", &Jdx_Len, &irregular);
    if (irregular) return HISTORY_BASE_DAMAGED;
    if (Jhr_Fd < 0 || Jdt_Fd < 0 || Jdx_Fd < 0) return HISTORY_BASE_MISSING;
    uint8_t head[JAM_BASE_MSG_NUM + 4];
    if (Jhr_Len < JAM_BASE_HEADER_SIZE || !read_at(Jhr_Fd, 0, head, sizeof head) ||
        memcmp(head, "JAM", 4) != 0)
        return HISTORY_BASE_DAMAGED;
    memcpy(&Base_Msg_Num, head + JAM_BASE_MSG_NUM, sizeof Base_Msg_Num);
    return HISTORY_READ;
}

// Four index words, compared at once (the compiler's vector extension).
typedef uint32_t Word_Vector __attribute__((vector_size(16)));

// Whether one of the n index records from record `first` of Index_Words
// holds the checksum crc.  Most of the index is other users' records, so a
// whole block is tested at a time, both words of each record four at once
// and without a branch (a header offset that happens to equal crc only
// costs a closer look).  Only a block that holds the checksum is looked at
// record by record.
static bool holds_crc(size_t first, size_t n, uint32_t crc)
{
    const uint32_t *words = Index_Words + 2 * first;
    if (n == SCAN_BLOCK) {
        // Four vectors a step: a cache line of index, compared in parallel.
        const Word_Vector want = {crc, crc, crc, crc};
        Word_Vector hit = {0, 0, 0, 0};
        for (size_t i = 0; i < 2 * SCAN_BLOCK; i += 16) {
            Word_Vector a, b, c, d;
            memcpy(&a, words + i, sizeof a);
            memcpy(&b, words + i + 4, sizeof b);
            memcpy(&c, words + i + 8, sizeof c);
            memcpy(&d, words + i + 12, sizeof d);
            hit |= (Word_Vector)((a == want) | (b == want) | (c == want) | (d == want));
        }
        return (hit[0] | hit[1] | hit[2] | hit[3]) != 0;
    }
    uint32_t hit = 0;
    for (size_t i = 0; i < n; i++) hit |= words[2 * i] == crc;
    return hit != 0;
}

// Runs the pause, once for each point of the scan; false when it stops it.
static bool go_on(History_Pause pause, int64_t looked_at, int64_t records, int64_t *paused_at)
{
    if (!pause || looked_at == *paused_at) return true;
    *paused_at = looked_at;
    return pause(looked_at, records) != 0;
}

History_Result Walk_Level_History(const char *jam_file, const HistoryQuery &query,
                                  History_Visitor visit, void *context, History_Pause pause)
{
    History_Result result = open_base(jam_file);
    if (result != HISTORY_READ) {
        close_base();
        return result;
    }
    // Notices to one user are found by the index's checksum of the name;
    // to anyone, every record leads to its header.
    const bool by_crc = query.user_name != nullptr;
    Read_Ahead = !by_crc;
    Jhr_Window.filled = Jdt_Window.filled = 0;
    const uint32_t crc =
        by_crc ? Jam_Name_Crc(query.user_name, strnlen(query.user_name, JAM_NAME_MAX)) : 0;

    // From the last whole record back to the first, a chunk at a time.
    int64_t records = Jdx_Len / (int64_t)sizeof(JDXStru);
    bool going = true, stopped = false;
    int64_t paused_at = -1;
    for (int64_t end = records; end > 0 && going && !stopped;) {
        int64_t start = end > (int64_t)INDEX_CHUNK_RECORDS ? end - (int64_t)INDEX_CHUNK_RECORDS : 0;
        size_t count = (size_t)(end - start);
        if (!read_at(Jdx_Fd, start * (int64_t)sizeof(JDXStru), Index_Words,
                     count * sizeof(JDXStru))) {
            result = HISTORY_BASE_DAMAGED;
            break;
        }
        for (size_t block_end = count; block_end > 0 && going && !stopped;) {
            size_t block = block_end > SCAN_BLOCK ? block_end - SCAN_BLOCK : 0;
            if (by_crc && !holds_crc(block, block_end - block, crc)) {
                block_end = block;
                continue;
            }
            for (size_t k = block_end; k-- > block && going;) {
                if (by_crc && Index_Words[2 * k] != crc) continue;
                HistoryEntry entry;
                if (!read_notice(Index_Words[2 * k + 1], query, &entry)) continue;
                entry.Number = (int64_t)Base_Msg_Num + start + (int64_t)k;
                going = visit(entry, context) != 0;
            }
            block_end = block;
            // A block whose records led to messages took reads of its own.
            stopped = !go_on(pause, records - start - (int64_t)block, records, &paused_at);
        }
        end = start;
        if (going && !stopped && end > 0) stopped = !go_on(pause, records - end, records, &paused_at);
    }
    close_base();
    return stopped && result == HISTORY_READ ? HISTORY_STOPPED : result;
}

// One page of a user's history: the entries passed, kept and counted.
struct Page_Reading {
    int32_t skip;
    HistoryEntry *entries;
    int max;
    int *filled;
    int32_t *total;
};

static int keep_page_entry(const HistoryEntry &entry, void *context)
{
    Page_Reading &page = *(Page_Reading *)context;
    if (*page.total >= page.skip && *page.filled < page.max) page.entries[(*page.filled)++] = entry;
    (*page.total)++;
    return 1;
}

History_Result Read_Level_History(const char *jam_file, const char *user_name, int32_t skip,
                                  HistoryEntry *entries, int max, int *filled, int32_t *total,
                                  History_Pause pause)
{
    *filled = 0;
    *total = 0;
    Page_Reading page = {skip, entries, max, filled, total};
    History_Result result = Walk_Level_History(jam_file, HistoryQuery{user_name, nullptr},
                                               keep_page_entry, &page, pause);
    // Stopped, the entries found so far stand; a base that changed under
    // the scan (packed meanwhile) may no longer hold them.
    if (result != HISTORY_READ && result != HISTORY_STOPPED) {
        *filled = 0;
        *total = 0;
    }
    return result;
}

void History_Date_Text(uint32_t date_write, bool seconds, char *out)
{
    time_t written = (time_t)date_write;   // local time already
    struct tm when;
    out[0] = 0;
    if (!gmtime_r(&written, &when)) return;
    snprintf(out, HISTORY_DATE_SIZE, "%04d-%02d-%02d %02d:%02d", when.tm_year + 1900,
             when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min);
    if (seconds) {
        const size_t length = strlen(out);
        snprintf(out + length, HISTORY_DATE_SIZE - length, ":%02d", when.tm_sec);
    }
}
