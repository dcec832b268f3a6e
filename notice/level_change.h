// The level change flow: protected-user test, user data box, new level,
// reason and notice for another user's record, write-back.
#pragma once

#include <cstdint>

// Runs the flow on the record in My_Users (name converted).  From the page
// table (from_search false) the record is at the selection bar's page
// position; from the search it is at byte position offset.
void Change_User_Level(bool from_search, int32_t offset);
