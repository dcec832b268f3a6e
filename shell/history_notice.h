// One notice of the level history window shown whole: when it was written,
// the user, the operator, the levels and the reason in full, each text
// wrapped on character boundaries over the window's rows.
#pragma once

#include "notice/level_history.h"

constexpr int HISTORY_WINDOW_WIDTH = 59;   // columns 1 to 59 of rows 3 to 20, as the table's lines

// Draws text at row, from the window's first column, padded or cut (on a
// character boundary) to the window's width.  The colour is the caller's.
void Draw_Window_Line(int row, const char *text);
// Draws the window's title row: "级别记录: ", the name (cut on a character
// boundary where it would reach right), and right at the right edge.
void Draw_Window_Title(const char *name, const char *right);
// Draws entry, a notice to user_name, over the whole window: a title row,
// the notice's fields, and at the bottom how to go back.
void Draw_History_Notice(const HistoryEntry &entry, const char *user_name);
