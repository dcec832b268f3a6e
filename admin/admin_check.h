// zevozivu-admin check, item by item: what the door would meet at its next
// start, each item one line "ok", "warn" or "FAIL" with the file and the
// cause.  Nothing is written; the exit status is 1 when a line is FAIL.
#pragma once

#include <cstddef>

enum Check_Verdict { CHECK_OK, CHECK_WARN, CHECK_FAIL };

// Size of the text of one line (GB2312).
constexpr size_t CHECK_TEXT_SIZE = 768;

// Prints "<verdict>  <item>: <text>" (verdict padded to four columns).
void Check_Line(Check_Verdict verdict, const char *item, const char *text);
// How many FAIL lines were printed.
int Check_Failures(void);

// path made absolute from the current directory, into out (cap bytes).
void Check_Absolute(const char *path, char *out, size_t cap);
// "owner <name> (uid <n>), mode 0644" of st's file, into out (cap bytes).
struct stat;
void Check_Owner_Mode(const struct stat &st, char *out, size_t cap);

// The items, in the order the door meets them (from the start directory:
// the configuration, the log; in the door's directory: the rest).
// false when the door would not start on it (the rest is not checked).
bool Check_Config(int config_status);
void Check_Log(void);
void Check_Drop_File(void);
void Check_Door_Dir(bool entered);
// USERS.BBS; true when the door can use it (ufp is then open on it).
bool Check_User_File(void);
// NOEDIT.TXT; compare: with the names of the user file's records.
void Check_No_Edit(bool compare);
void Check_Notice_Base(void);
// LEVELINT.<node> files left in the door's directory, each judged as the
// door's next start on that node would settle it (nothing is written).
void Check_Intents(void);
