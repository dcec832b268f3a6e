// The writing step of the level change flow: the change run as one
// transaction (level_transaction.h) with the door's settings, its result
// shown on row 22, and the operator's own new level handed to the call.
// The caller holds the kit's forced ends around it, so that a notice is
// never posted for a change that the user file then does not get; an
// intent record (level_intent.h) covers a kill that no hold can stop.
#pragma once

#include <cstdint>

// Gives the record at byte position pos the level New_SE; reason is the
// notice's reason when the record is another user's.  My_Users holds the
// chosen record with its name converted.  Returns 1 when the record was
// written, 0 when it was not (what happened is shown on row 22 and logged).
int Commit_Level_Change(int32_t pos, const char *reason);

// Reads the record at pos again and draws its row of the page table, when
// the record is on the page shown.
void Redraw_User_Row(int32_t pos);

// Row 22: the whole row blanked, then text at column 55 (for a result that
// follows none of the reason prompt's text).
void Show_Result_Alone(const char *text);

// Row 22, column 55: the notice could not be written or posted; the chosen
// record is no longer in the user file; the write-back failed (after the
// notice was posted); an earlier change on the node is not settled; the
// JAM base's lock is being waited for.
extern const char Notice_Failed_Text[];
extern const char Record_Missing_Text[];
extern const char Write_Back_Failed_Text[];
extern const char Earlier_Change_Text[];
extern const char Lock_Wait_Text[];
// Side panel, row 16 (and row 22 when the commit refuses it): a level
// outside 1 to 255.
extern const char Out_Of_Range_Text[];
