// Name case for the names of persons and places that the board hands over:
// JOHN SMITH becomes John Smith, ANNE-MARIE O'NEIL becomes Anne-Marie O'neil.
#pragma once

// Lower-cases every ASCII letter of text, then upper-cases the first
// character and every character that follows a space, tab, comma, hyphen or
// full stop.  Only the ASCII letters change: GB2312 bytes pass unchanged.
void name_case(char *text);
