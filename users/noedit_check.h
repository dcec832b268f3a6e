// The sysop's check of the protected-user list against the user file:
// which names of NOEDIT.TXT no record holds (a typing mistake there leaves
// the user it meant unprotected), and of those which equal a user's name
// but for blanks at their ends (a line protects only the name it holds,
// blanks and all).  The names are compared as Find_NO_Edit compares them
// (ASCII letters folded, the whole line), and the user file is read once,
// in blocks, however many names the list holds.
#pragma once

#include <cstdio>

constexpr int NOEDIT_CHECK_NAMES = 1024;   // names of the list looked for
constexpr int NOEDIT_NAME_TEXT = 80;       // a line of the list and its end

struct No_Edit_Check {
    int names;                        // names the list holds (empty lines not counted)
    int missing;                      // of them, in no record, not even without end blanks
    int shown;                        // of those, kept in missing_name
    char missing_name[8][NOEDIT_NAME_TEXT];
    int blanked;                      // in no record, but a user's without their end blanks
    int blanked_shown;                // of those, kept in blanked_name
    char blanked_name[4][NOEDIT_NAME_TEXT];
    bool too_many;                    // the list held more than NOEDIT_CHECK_NAMES names
};

// Reads the lists (each a stream read as Find_NO_Edit reads one; null ones
// skipped: a list read in two charsets gives two) and scans ufp once.
// A name counts as in a record when either reading's line is.
void Check_No_Edit_Names(FILE *const *lists, int count, No_Edit_Check *result);
