// The search for the door information file: the fixed table of names, the
// directories looked in, and the rule by which a newer file wins.
#pragma once

#include <cstddef>

constexpr size_t DROP_PATH_CAP = 128;       // CallStart path and dir

constexpr int SEARCH_NAMES = 12;
// Positions of the search table.
constexpr int POS_EXITINFO = 0;
constexpr int POS_NODE_DORINFO = 1;
constexpr int POS_DORINFO1 = 2;
constexpr int POS_CHAIN = 3;
constexpr int POS_SFDOORS = 4;
constexpr int POS_DOOR_SYS = 5;
constexpr int POS_CALLINFO = 6;
constexpr int POS_SFMAIN = 7;
constexpr int POS_SFSYSOP = 10;
// DOOR32.SYS is tried first within a directory (see dropfile_search.cpp).
constexpr int POS_DOOR32 = 11;

// The node's DORINFO name ("DORINFO3.DEF", "DORINFOC.DEF", "DORINFO1.DEF").
void dropfile_node_name(int node, char out[13]);
// The search table's name at a position for this node.
const char *dropfile_search_name(int position, int node, char node_name[13]);
// The search table position that a file's name gives (the DORINFO rule
// first), or -1 when the name ends with none of them.
int dropfile_position_of(const char *path, int node);

// Locates the door information file: info_path naming a file, else the
// search over info_path, ".", RA, QUICK, PCB and BBS.  Fills path, dir
// (capacity DROP_PATH_CAP each) and the search table position found, and
// line_path (the same capacity) with a DOOR32.SYS of the same call that
// gives the caller's line beside another file, or "".  *named: info_path
// named the file itself, so it was not found by the search.
bool dropfile_locate(char *path, char *dir, int *position, char *line_path, bool *named);
// Writes into detail (STARTUP_DETAIL_SIZE bytes) which names the search
// looks for and in which directories, for the start-up failure report.
void dropfile_describe_search(char *detail);
