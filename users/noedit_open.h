// Where NOEDIT.TXT is looked for, and what was found there: the one
// judgement of the list that the door's start, zevozivu-admin check and
// set share, so that they never disagree about what the door does.
//
// The list is looked for, in any letter case, in the door's directory (the
// current one: DoorDir, else the directory the door was started in) and,
// when door.cfg was read from another directory (-C), in door.cfg's
// directory too.  None in either protects nobody.  One is read
// (od_open_list); one that is there but cannot be read protects everyone,
// and so do two lists (NOEDIT.TXT and noedit.txt, or one in each
// directory), of which the door cannot tell which is meant.
#pragma once

#include "kit/odkit.h"

#include <cstddef>

enum No_Edit_Found {
    NOEDIT_NONE,         // no list: nobody is protected
    NOEDIT_READ,         // read into nfp (and nfp_other)
    NOEDIT_UNREADABLE,   // there, but not read: everyone is protected
    NOEDIT_UNTRUSTED,    // others may write it: not read, the door does not start
};

constexpr size_t NOEDIT_PATH_SIZE = 1024;

struct No_Edit_Report {
    int found;                     // No_Edit_Found
    int reading;                   // OD_TEXT_..., when read
    int names;                     // lines that name someone (empty ones not counted)
    char path[NOEDIT_PATH_SIZE];   // the list, absolute; empty when there is none
    const char *place;             // which directory holds it
    char dirs[2][NOEDIT_PATH_SIZE];   // the directories looked in
    const char *dir_place[2];
    int dir_count;
    char why[OD_LIST_WHY_SIZE];    // unreadable or untrusted: the cause
};
extern No_Edit_Report No_Edit_List;

// Finds and opens the list into nfp, nfp_other and No_Edit_All, and says
// how in No_Edit_List.  Nothing is logged or shown.
void Open_No_Edit_List(void);
// Closes the list's streams; nobody protected until it is opened again.
void Close_No_Edit_List(void);
// One line on the list as found, into text (cap bytes), shared by the
// door's log and the sysop's check:
//   "/bbs/door/NOEDIT.TXT (the door's directory) read as GB2312, 3 names"
//   "no NOEDIT.TXT in /bbs/door (the door's directory): every user's level can be changed"
//   "/bbs/door/NOEDIT.TXT (the door's directory) cannot be read: Permission
//    denied: nobody's level can be changed"
// and for a list others may write, the reason it is not used.
void Describe_No_Edit_List(char *text, size_t cap);
