// Finding a user by part of the name.
#pragma once

#include <cstdint>

// Byte position of the first record whose name contains fc (ASCII letters
// folded), with that record in My_Users; -1 when none matches.
int32_t Fild_User_atall(const char *fc);
// Folds the ASCII letters a to z to A to Z in place; other bytes unchanged.
void Fold_Ascii(char *text);
