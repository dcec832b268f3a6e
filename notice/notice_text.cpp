// The notice text and its envelope; see notice_text.h.  The file is written
// in binary mode with explicit CR LF pairs, so its bytes are the same on
// every system; the JAM writer posts them with JAM's CR line ends.
#include "notice/notice_text.h"

#include "kit/odkit.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char Notice_File_Name[] = "TEMPMSG.TMP";

// Room for the longest value a notice takes (the origin text, 79 bytes).
constexpr size_t NOTICE_VALUE_SIZE = 96;

static const char Word_Lowered[] = "降级";
static const char Word_Raised[] = "升级";
static_assert(sizeof Word_Lowered - 1 == 4 && sizeof Word_Raised - 1 == 4);

// The frame's fixed lines, three spaces and 27 box characters each (57 bytes).
static const char Top_Line[] = "   ┏━━━━━━━━━━━━━━━━━━━━━━━━━┓";
static const char Rule_Line[] = "   ┠─────────────────────────┨";
static const char Bottom_Line[] = "   ┗━━━━━━━━━━━━━━━━━━━━━━━━━┛";
static_assert(sizeof Top_Line - 1 == 57 && sizeof Rule_Line - 1 == 57 &&
              sizeof Bottom_Line - 1 == 57);

const char *Change_Word(uint16_t old_level, uint8_t new_level)
{
    return new_level < old_level ? Word_Lowered : Word_Raised;
}

// A missing text is written as an empty one.
static const char *text_or_empty(const char *text)
{
    return text ? text : "";
}

// The text's outside values as they may be written into it: names, the
// reason and the board's texts with every control byte replaced.
struct ShownFacts {
    char operator_name[NOTICE_VALUE_SIZE];
    char user_name[NOTICE_VALUE_SIZE];
    char reason[NOTICE_VALUE_SIZE];
    char board_name[NOTICE_VALUE_SIZE];
    char origin[NOTICE_VALUE_SIZE];
    char address[NOTICE_VALUE_SIZE];
};

static void make_shown(ShownFacts *shown, const NoticeFacts &facts)
{
    safe_text_copy(shown->operator_name, NOTICE_VALUE_SIZE, text_or_empty(facts.operator_name));
    safe_text_copy(shown->user_name, NOTICE_VALUE_SIZE, text_or_empty(facts.user_name));
    safe_text_copy(shown->reason, NOTICE_VALUE_SIZE, text_or_empty(facts.reason));
    safe_text_copy(shown->board_name, NOTICE_VALUE_SIZE, text_or_empty(facts.board_name));
    safe_text_copy(shown->origin, NOTICE_VALUE_SIZE, text_or_empty(facts.origin));
    safe_text_copy(shown->address, NOTICE_VALUE_SIZE, text_or_empty(facts.address));
}

int Write_Notice_Text(int fd, const NoticeFacts &facts)
{
    // The stream works on a copy of the descriptor, so closing it leaves
    // the caller's descriptor open.
    const int own = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) return 0;
    FILE *f = fdopen(own, "wb");
    if (!f) {
        close(own);
        return 0;
    }
    ShownFacts shown;
    make_shown(&shown, facts);
    const char *word = Change_Word(facts.old_level, facts.new_level);
    unsigned old_level = facts.old_level, new_level = facts.new_level;
    fprintf(f, "\r\n");
    fprintf(f, "              ========= %4s 通知单 =========          \r\n", word);
    fprintf(f, "%s\r\n", Top_Line);
    fprintf(f, "   ┃ 执法者:%-32s          ┃\r\n", shown.operator_name);
    fprintf(f, "   ┃ 用  户:%-32s          ┃\r\n", shown.user_name);
    fprintf(f, "%s\r\n", Rule_Line);
    fprintf(f, "   ┃ 级别变动情况 : %5u ==> %-5u                   ┃\r\n", old_level, new_level);
    fprintf(f, "%s\r\n", Rule_Line);
    fprintf(f, "   ┃ %4s的理由:%-35s   ┃\r\n", word, shown.reason);
    fprintf(f, "%s\r\n", Bottom_Line);
    fprintf(f, "\r\n");
    fprintf(f, "--- 在线Quorvane 1.1 版\r\n");
    fprintf(f, " * Origin: %s %s (%s)", shown.board_name, shown.origin, shown.address);
    int failed = ferror(f);
    if (fclose(f) != 0) failed = 1;
    return !failed;
}

int Write_Notice_File(const char *path, const NoticeFacts &facts)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int done = Write_Notice_Text(fd, facts);
    if (fd >= 0 && close(fd) != 0) done = 0;
    return done;
}

// Copies text into field (capacity bytes), cut to fit, always terminated.
static void copy_field(char *field, size_t capacity, const char *text)
{
    size_t length = strnlen(text_or_empty(text), capacity - 1);
    memcpy(field, text_or_empty(text), length);
    field[length] = 0;
}

void Fill_Notice_Envelope(UserMsg *msg, const NoticeFacts &facts, const char *file_name)
{
    memset(msg, 0, sizeof *msg);
    copy_field(msg->FromWho, sizeof msg->FromWho, facts.operator_name);
    copy_field(msg->ToWho, sizeof msg->ToWho, facts.user_name);
    copy_field(msg->FromBBS, sizeof msg->FromBBS, facts.address);
    copy_field(msg->ToBBS, sizeof msg->ToBBS, facts.address);
    snprintf(msg->Subject, sizeof msg->Subject, "=== %4s通知单 === ",
             Change_Word(facts.old_level, facts.new_level));
    copy_field(msg->MsgFileName, sizeof msg->MsgFileName, file_name);
}
