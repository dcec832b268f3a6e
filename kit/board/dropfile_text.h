// A text door information file as read, kept for the write-back at the end
// of the call: its bytes, where its numbered lines stand, and those lines
// as C strings in GB2312; with the helpers the readers take values by.
#pragma once

#include "kit/board/dropfile_open.h"

#include <cstddef>
#include <cstdint>

constexpr int DROP_LINES_MAX = 52;          // longest kind: DOOR.SYS
constexpr size_t DROP_FILE_CAP = 65536;     // bytes of a text file kept

// The text file as read, byte for byte, and where its numbered lines stand
// in it.  The write-back replaces the lines the call changes and keeps every
// other byte: long lines, line ends, lines past the last numbered one, and
// DOOR.SYS's conference continuation lines, which are left out of the
// numbering (line[n - 1] is line n of the numbering that the values use).
struct DropLine {
    size_t start;     // offset in raw
    size_t length;    // bytes, the line end (LF, CR LF) not included
    size_t text_start;   // offset of its GB2312 text in text
};
struct DropText {
    DropIdentity identity;             // the file the lines were read from
    int count;                         // numbered lines, at most DROP_LINES_MAX
    DropLine line[DROP_LINES_MAX];
    bool whole;                        // the whole file is in raw
    size_t raw_length;
    char raw[DROP_FILE_CAP];
    // The numbered lines as C strings, in GB2312.
    char text[DROP_FILE_CAP + 1];
};
extern DropText drop_text;

// Reads a text file into drop_text and numbers its lines, at most
// DROP_LINES_MAX.  A DOS end-of-file mark (Ctrl-Z) ends the lines; the bytes
// behind it are kept.  door_sys: leave out the conference continuation lines
// after line 23.  Returns false when the file cannot be opened.
bool drop_load_lines(const char *path, bool door_sys);
// Line n (from 1) of drop_text, whole, as a C string; "" beyond the end.
const char *drop_line(int n);
// A decimal number from the start of text: leading blanks and a sign
// allowed, 0 without digits; its magnitude saturates (number_text.h), and
// callers clamp it to their field.
int64_t drop_number(const char *text);
// Copies at most width bytes of src into dst (which holds width + 1).
void drop_copy(char *dst, const char *src, size_t width);
// As drop_copy, then brought to name case.
void drop_copy_name(char *dst, const char *src, size_t width);
// "COMn..." at the start of text: n, or -1 when text does not start so.
int drop_com_number(const char *text);
