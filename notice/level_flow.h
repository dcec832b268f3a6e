// The steps of the level change flow, for the flow itself and for tests:
// the user data box, the new-level prompt, the level text's value and the
// write-back of a record with the new level.
#pragma once

#include <cstdint>

// Draws the user data box of My_Users (name converted) in the side panel.
void Show_User_Record(void);
// Asks for the new level at row 15.  Returns the level (1 to 255), or 0 for
// ESC or a typed value that is 0 modulo 256.
uint8_t Enter_New_SE(void);
// The value of a typed level as atoi reads it (leading blanks, a sign, the
// digits up to the first other character), modulo 256.
uint8_t Level_From_Text(const char *text);

// Re-reads the stored record at the selection bar (ChangSE) or at byte
// position pos (ChangSE_atall), sets its Security to New_SE, writes it back
// in place and flushes it to the file.  Returns 1 when written, 0 when the
// position holds no whole record (nothing is written then) or a write failed.
int ChangSE(void);
int ChangSE_atall(int32_t pos);

// The message shown at row 22, column 55 when the notice could not be
// written or posted; the record is then left unchanged.
extern const char Notice_Failed_Text[];
