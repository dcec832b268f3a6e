// The command loop: one key at a time, cursor keys for the page table,
// Enter and "*" for the level change, ESC to leave.
#pragma once

#include <cstdint>

// The search text typed at the "*" prompt.
constexpr int SEARCH_TEXT_SIZE = 60;
extern char temp_s[SEARCH_TEXT_SIZE];
// Byte position of the record the last search found, -1 for none.
extern int32_t Offset;

// Waits for keys and acts on them until ESC; then returns.
void Command_Loop(void);
