// The files of one notice: its text written into a file of this process
// alone (created exclusively under a fresh name, written and read only
// through the descriptor that created it), which the JAM writer posts from
// and which becomes TEMPMSG.TMP, where the board finds the last notice,
// once the post succeeded.  So neither another node that posts at the same
// moment nor a local user who swaps a name in the directory can put other
// text into this post or have the door write into another file.
#pragma once

#include "notice/notice_text.h"

#include <cstddef>

constexpr size_t NOTICE_FILE_NAME_SIZE = 16;   // "TEMPMSG.XXXXXX"

// One notice's own file: its name and its descriptor (-1: none).
struct NoticeFile {
    char name[NOTICE_FILE_NAME_SIZE];
    int fd;
};

// 1 when TEMPMSG.TMP can be replaced by renaming (nothing there, or no
// directory): checked before the post, so that a notice posted is never
// left without its TEMPMSG.TMP for that reason.
int Notice_File_Replaceable(void);
// Creates the notice's file in the current directory (mode 0600) and
// writes the text of facts into it.  1 when written; 0, and no file, when
// not.
int Notice_File_Write(NoticeFile *file, const NoticeFacts &facts);
// The same with the notice's text given as its bytes (a notice read back
// from the base).  1 when written; 0, and no file, when not.
int Notice_File_Write_Bytes(NoticeFile *file, const char *bytes, size_t length);
// Puts the posted notice's file in place as TEMPMSG.TMP (a TEMPMSG.TMP of
// the door's own user that is there keeps its mode; a symbolic link there
// is replaced, not followed) and closes it.  1 when done; 0 (errno tells
// why) when the rename failed and the file is removed.
int Notice_File_Put_In_Place(NoticeFile *file);
// Closes and removes a notice's file that was not put in place.
void Notice_File_Discard(NoticeFile *file);
