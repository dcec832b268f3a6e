// The writing steps of a level change; see level_commit.h.  The notice text
// is written twice into files of this process alone (created exclusively
// under fresh names, written and read only through the descriptors that
// created them): one is renamed into place as TEMPMSG.TMP, where the board
// finds the last notice, the other is what the JAM writer copies into the
// base and is removed afterwards.  So neither another node that writes its
// own TEMPMSG.TMP at the same moment nor a local user who swaps a name in
// the directory can put other text into this post or have the door write
// into another file.
#include "notice/level_commit.h"

#include "kit/odkit.h"
#include "notice/jam.h"
#include "notice/level_audit.h"
#include "notice/level_intent.h"
#include "notice/level_write.h"
#include "notice/notice_text.h"
#include "notice/notice_settings.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char Notice_Failed_Text[] = "===> 通知失败, 级别未改";
const char Record_Missing_Text[] = "===> 找不到记录, 级别未改";
const char Write_Back_Failed_Text[] = "===> 写回失败, 级别未改";
const char Lock_Wait_Text[] = "===> 信区忙, 请稍候...";
static const char Own_Done_Text[] = "-OK- 不要告诉别人! －K.TR";

constexpr int RESULT_ROW = 22;
constexpr int RESULT_COL = 55;
constexpr int RESULT_WIDTH = 80 - RESULT_COL + 1;   // to the row's end
constexpr size_t RESULT_TEXT_SIZE = 64;
static const char Private_Notice_Template[] = "TEMPMSG.XXXXXX";
static_assert(sizeof Private_Notice_Template <= MSG_FILE_NAME_SIZE);

// The chosen user's name (converted), kept apart from My_Users, which every
// read of the user file overwrites.
static char Chosen_Name[sizeof My_Users.Name];

/* ==== Row 22 ==== */

// Shows text at row 22, column 55 and blanks the rest of the row, so that
// nothing of a longer earlier text stays behind it.
static void show_result(const char *text)
{
    od_set_cursor(RESULT_ROW, RESULT_COL);
    od_printf("%-*s", RESULT_WIDTH, text);
}

void Show_Result_Alone(const char *text)
{
    // The reason prompt's extent: columns 2 to 80.
    od_set_cursor(RESULT_ROW, 2);
    od_printf("%*s", 80 - 1, "");
    show_result(text);
}

static void show_lock_wait(void)
{
    show_result(Lock_Wait_Text);
    od_sleep(0);   // out on both screens before the wait begins
}

/* ==== The user file ==== */

// 1 when the record at pos is whole and still the chosen user's.
static int record_still_there(int32_t pos)
{
    return Record_Holds_Name(pos, Chosen_Name);
}

/* ==== The notice ==== */

// Creates a file of this process alone in the current directory (made
// exclusively, mode 0600), named after the template into name, and writes
// the notice text into it through the descriptor that created it.  The
// file is never opened again by its name: another local user who can write
// the directory may have put anything there by then.  Returns the
// descriptor, or -1 (and no file) when it could not be written.
static int write_private_notice(char *name, const NoticeFacts &facts)
{
    memcpy(name, Private_Notice_Template, sizeof Private_Notice_Template);
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) return -1;
    if (!Write_Notice_Text(fd, facts)) {
        close(fd);
        unlink(name);
        return -1;
    }
    return fd;
}

// A TEMPMSG.TMP of the door's own user that is there already keeps its mode
// in the file that replaces it; one of anybody else's lends it none.
static void keep_notice_file_mode(int fd)
{
    struct stat st;
    if (lstat(Notice_File_Name, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        fchmod(fd, st.st_mode & 0777);
}

// Writes TEMPMSG.TMP: a private file renamed into place, so that the name
// is never followed (a symbolic link there is replaced, not written
// through).  1 when done.
static int write_shown_notice(const NoticeFacts &facts)
{
    char shown[sizeof Private_Notice_Template];
    const int fd = write_private_notice(shown, facts);
    if (fd < 0) return 0;
    keep_notice_file_mode(fd);
    int done = close(fd) == 0 && rename(shown, Notice_File_Name) == 0;
    if (!done) unlink(shown);
    return done;
}

static Audit_Failure audit_failure(Jam_Failure why)
{
    switch (why) {
    case JAM_TEXT_MISSING: return AUDIT_NOTICE_FILE;
    case JAM_BASE_MISSING: return AUDIT_BASE_MISSING;
    case JAM_LOCK_NOT_HAD: return AUDIT_LOCK_NOT_HAD;
    case JAM_BASE_DAMAGED: return AUDIT_BASE_DAMAGED;
    case JAM_POSTED:
    case JAM_STOPPED:
    case JAM_WRITE_FAILED: break;
    }
    return AUDIT_WRITE_FAILED;
}

// One post and the record write it announces, run by WriteJamMsg's steps
// under the base's lock: no other door can post about the user, nor write
// the level the notice names as the old one, between the reading of that
// level and the record's write, so a user's notices form a chain.
static struct {
    int32_t pos;
    const char *reason;
    uint16_t old_level;        // as read under the lock
    Audit_Failure why;         // why a step stopped the post
    char posted[sizeof Private_Notice_Template];
    int posted_fd;             // the posted file's own descriptor, or -1
    int written;               // the record was written
} Post;

// Under the lock: the record read again, the notice texts written with its
// level, the envelope filled; the text is posted from the descriptor that
// created its file.
static int before_post(UserMsg *msg, int *text_fd)
{
    Post.why = AUDIT_RECORD_MISSING;
    if (!record_still_there(Post.pos)) return 0;
    Post.old_level = My_Users.Security;
    NoticeFacts facts = {od_control.user_name, Chosen_Name, Post.old_level, New_SE, Post.reason,
                         od_control.system_name, Origin, Address};
    Post.why = AUDIT_NOTICE_FILE;
    if (!write_shown_notice(facts)) return 0;
    Post.posted_fd = write_private_notice(Post.posted, facts);
    if (Post.posted_fd < 0) {
        Post.posted[0] = 0;
        return 0;
    }
    Fill_Notice_Envelope(msg, facts, Post.posted);
    *text_fd = Post.posted_fd;
    return 1;
}

// Before the notice's first byte: the intent record on the disk.
static int post_planned(int32_t number, const char *msgid)
{
    Post.why = AUDIT_INTENT_FILE;
    return Level_Intent_Write(Post.pos, Chosen_Name, Post.old_level, New_SE, number, msgid);
}

// The notice is on the disk: the record follows.  When it cannot be
// written the intent record stays, and the next start settles it.
static void after_post(int32_t)
{
    Post.written = record_still_there(Post.pos) && My_Users.Security == Post.old_level &&
                   ChangSE_atall(Post.pos);
    if (Post.written) Level_Intent_Remove();
}

// Posts the notice and writes the record.  Returns the message number, or
// -1 with Post.why set when nothing was posted.
static int32_t post_and_write(int32_t pos, const char *reason)
{
    Post.pos = pos;
    Post.reason = reason;
    Post.written = 0;
    Post.posted[0] = 0;
    Post.posted_fd = -1;
    int32_t number = -1;
    char jam_path[JAM_NAME_SIZE];
    Post.why = AUDIT_BASE_MISSING;
    if (dos_path(JamName, jam_path, sizeof jam_path)) {
        UserMsg msg;
        memset(&msg, 0, sizeof msg);
        Jam_Lock_Wait_Hook = show_lock_wait;
        Jam_Before_Post = before_post;
        Jam_Post_Planned = post_planned;
        Jam_After_Post = after_post;
        od_set_cursor(RESULT_ROW, RESULT_COL);
        number = WriteJamMsg(jam_path, msg);
        Jam_Lock_Wait_Hook = nullptr;
        Jam_Before_Post = nullptr;
        Jam_Post_Planned = nullptr;
        Jam_After_Post = nullptr;
        if (number < 0 && Jam_Last_Failure != JAM_STOPPED) Post.why = audit_failure(Jam_Last_Failure);
    }
    if (Post.posted_fd >= 0) close(Post.posted_fd);
    if (Post.posted[0]) unlink(Post.posted);
    return number;
}

/* ==== The unit ==== */

int Commit_Level_Change(int32_t pos, bool own, const char *reason)
{
    memcpy(Chosen_Name, My_Users.Name, sizeof Chosen_Name);
    Chosen_Name[sizeof Chosen_Name - 1] = 0;

    // Nothing is posted for a record that the write-back could not reach.
    if (!record_still_there(pos)) {
        show_result(Record_Missing_Text);
        Audit_Not_Changed(Chosen_Name, AUDIT_RECORD_MISSING);
        return 0;
    }

    if (own) {
        const uint16_t old_level = My_Users.Security;
        if (!ChangSE_atall(pos)) {
            show_result(Write_Back_Failed_Text);
            Audit_Write_Back_Failed(Chosen_Name, -1);
            return 0;
        }
        od_control.user_security = New_SE;
        // An earlier change's reason must not stand beside this result.
        Show_Result_Alone(Own_Done_Text);
        Audit_Own_Level_Changed(Chosen_Name, old_level, New_SE);
        return 1;
    }

    const int32_t notice = post_and_write(pos, reason);
    if (notice < 0) {
        if (Post.why == AUDIT_RECORD_MISSING) {
            show_result(Record_Missing_Text);
            Audit_Not_Changed(Chosen_Name, AUDIT_RECORD_MISSING);
        } else {
            show_result(Notice_Failed_Text);
            Audit_Notice_Failed(Chosen_Name, Post.why);
        }
        return 0;
    }
    if (!Post.written) {
        show_result(Write_Back_Failed_Text);
        Audit_Write_Back_Failed(Chosen_Name, notice);
        return 0;
    }
    char text[RESULT_TEXT_SIZE];
    snprintf(text, sizeof text, "===> OK, 通知信号为%ld", (long)notice);
    show_result(text);
    Audit_Level_Changed(Chosen_Name, Post.old_level, New_SE, notice);
    return 1;
}

/* ==== The table ==== */

void Redraw_User_Row(int32_t pos)
{
    if (pos < 0 || Cur_User_P < 0) return;
    int32_t index = pos / USERS_RECORD_SIZE;
    if (index / All_Row != Cur_User_P) return;
    int16_t row = (int16_t)(index % All_Row);
    if (!Read_User_At(pos)) return;
    Convert_User_Name();
    Format_User_Row(All_Disp[row]);
    if (row == Cur_NO) {
        Out_Hot();
        return;
    }
    // The page table draws single rows only at the selection bar: the bar
    // is moved there for the one row and back.
    int16_t bar = Cur_NO;
    Cur_NO = row;
    Out_Mon();
    Cur_NO = bar;
}
