// The level change flow: protected-user test, user data box, new level,
// reason and notice for another user's record, write-back.
#pragma once

#include <cstdint>

// Runs the flow on the record in My_Users (name converted).  From the page
// table (from_search false) the record is at the selection bar's page
// position; from the search it is at byte position offset.
void Change_User_Level(bool from_search, int32_t offset);

// The flow's steps, for the flow and for tests.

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
