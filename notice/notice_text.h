// The notice about a level change: its framed GB2312 text, written to the
// notice file TEMPMSG.TMP with CR LF line ends, and its envelope (sender,
// recipient, addresses, subject) for the JAM writer.
#pragma once

#include "notice/jam.h"

#include <cstdint>

constexpr size_t REASON_MAX = 35;   // bytes the operator may type
extern const char Notice_File_Name[];   // "TEMPMSG.TMP"

// "降级" when the new level is below the old one, "升级" otherwise (an
// unchanged level too).
const char *Change_Word(uint16_t old_level, uint8_t new_level);

// What a notice says.  All texts are NUL-terminated GB2312 or ASCII.
struct NoticeFacts {
    const char *operator_name;
    const char *user_name;
    uint16_t old_level;
    uint8_t new_level;
    const char *reason;
    const char *board_name;
    const char *origin;
    const char *address;
};

// Writes the notice text through fd, a file the caller created for it, at
// the file's offset; fd stays open.  Outside values (names, reason, the
// board's texts) go in with every byte that is not printable ASCII or part
// of a whole GB2312 character replaced by '?'.  Returns 1 when the whole
// text was written, 0 when a write failed (or fd is -1).
int Write_Notice_Text(int fd, const NoticeFacts &facts);
// Creates or empties the file at path (a symbolic link there is not
// followed) and writes the notice text into it; for tools and tests, the
// level change writes only files it created itself (Write_Notice_Text).
// Returns 1 when the whole text was written and the file closed, else 0.
int Write_Notice_File(const char *path, const NoticeFacts &facts);

// Fills msg for the notice: every byte zero, then the operator as sender,
// the user as recipient, the board's address as origin and destination, the
// subject with the change word, and file_name as the text file.
void Fill_Notice_Envelope(UserMsg *msg, const NoticeFacts &facts, const char *file_name);
