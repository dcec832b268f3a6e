// The screen a UTF-8 caller sees, read through pyte (python3-pyte), a real
// model of a UTF-8 terminal, and turned back into GB2312 cell by cell, so
// that it can be compared column for column with what a GB2312 caller sees.
#pragma once

#include <string>
#include <vector>

// True when python3 and pyte can be run.
bool utf8_terminal_available();
// The 25 rows of 80 cells that bytes leave on the terminal (each cell its
// UTF-8 character, "" for the right half of a wide one); empty on failure.
std::vector<std::vector<std::string>> utf8_terminal_cells(const std::string &bytes);
// One row in GB2312, one byte per column: ASCII as it is, a wide character
// as its GB2312 pair, a narrow one (box drawing) as its pair over its own
// cell and the next one, which the door filled to keep the pair's two
// columns.  A character with no GB2312 form shows as "??".
std::string gb_view_of_row(const std::vector<std::string> &cells);
