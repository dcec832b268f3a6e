// The notice text and its envelope; see notice_text.h.  The file is written
// in binary mode with explicit CR LF pairs, so its bytes are the same on
// every system; the JAM writer posts them with JAM's CR line ends.
#include "notice/notice_text.h"

#include <cstdio>
#include <cstring>

const char Notice_File_Name[] = "TEMPMSG.TMP";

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

int Write_Notice_File(const char *path, const NoticeFacts &facts)
{
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    const char *word = Change_Word(facts.old_level, facts.new_level);
    unsigned old_level = facts.old_level, new_level = facts.new_level;
    fprintf(f, "\r\n");
    fprintf(f, "              ========= %4s 通知单 =========          \r\n", word);
    fprintf(f, "%s\r\n", Top_Line);
    fprintf(f, "   ┃ 执法者:%-32s          ┃\r\n", text_or_empty(facts.operator_name));
    fprintf(f, "   ┃ 用  户:%-32s          ┃\r\n", text_or_empty(facts.user_name));
    fprintf(f, "%s\r\n", Rule_Line);
    fprintf(f, "   ┃ 级别变动情况 : %5u ==> %-5u                   ┃\r\n", old_level, new_level);
    fprintf(f, "%s\r\n", Rule_Line);
    fprintf(f, "   ┃ %4s的理由:%-35s   ┃\r\n", word, text_or_empty(facts.reason));
    fprintf(f, "%s\r\n", Bottom_Line);
    fprintf(f, "\r\n");
    fprintf(f, "--- 在线Quorvane 1.1 版\r\n");
    fprintf(f, " * Origin: %s %s (%s)", text_or_empty(facts.board_name),
            text_or_empty(facts.origin), text_or_empty(facts.address));
    int failed = ferror(f);
    if (fclose(f) != 0) failed = 1;
    return !failed;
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
