// The steps of the level change flow, for the flow itself and for tests:
// the user data box, the new-level prompt, the level text's value and (in
// level_write.h) the write-back of a record with the new level.
#pragma once

#include "notice/level_write.h"

#include <cstdint>

// Draws the user data box of My_Users (name converted) in the side panel.
void Show_User_Record(void);
// Asks for the new level at row 15.  Returns the level (1 to 255), or 0 for
// ESC, a typed 0 or a typed value outside 1 to 255 (which is shown in the
// side panel for 2 seconds and logged).
uint8_t Enter_New_SE(void);
// The value of a typed level: leading blanks, a sign and digits to the
// end of the text; values beyond a billion are held there.  An empty text
// is 0; a text that is not a whole number ("12.5", "1.5", "+", "5-") gives
// LEVEL_NOT_WHOLE, which lies outside every range of levels.
constexpr int32_t LEVEL_NOT_WHOLE = INT32_MIN;
int32_t Level_From_Text(const char *text);

// Row 22: the whole row blanked, then text at column 55 (for a result that
// follows none of the reason prompt's text).
void Show_Result_Alone(const char *text);

// Row 22, column 55: the notice could not be written or posted; the chosen
// record is no longer in the user file; the write-back failed (after the
// notice was posted); the JAM base's lock is being waited for.
extern const char Notice_Failed_Text[];
extern const char Record_Missing_Text[];
extern const char Write_Back_Failed_Text[];
extern const char Lock_Wait_Text[];
// Side panel, row 16: a typed level outside 1 to 255.
extern const char Out_Of_Range_Text[];
