// The caller's character set: GB2312 (the door's own, bytes sent as they
// are) or UTF-8.  For a UTF-8 caller the bytes the remote encoder makes are
// converted on their way to the line, each GB2312 character drawn in two
// columns as the local drawer draws it (charset_gb_cell_utf8), so the
// screen keeps its geometry; what the caller types is turned into GB2312
// by the key decoder.  Owns the setting and the converter's state.
#pragma once

#include "kit/line/charset.h"

#include <cstddef>
#include <string>

// Reads a charset name: "GB2312" or "UTF-8" (also "UTF8"), any case.
// False, leaving *out alone, for any other name.
bool caller_charset_parse(const char *name, TerminalCharset *out);
// Sets the caller's charset.  A value from the command line wins: a later
// setting that is not from the command line does not replace it.
void caller_charset_set(TerminalCharset charset, bool from_command_line);
TerminalCharset caller_charset(void);
// Back to GB2312 with nothing set (tests run several calls in one process).
void caller_charset_reset(void);

// Sends the remote encoder's bytes to the caller's line, converted to the
// caller's charset.  The encoder's control codes (ANSI sequences, AVATAR
// commands and their binary parameters) pass unchanged.
void caller_send(const void *data, size_t length);
// The conversion alone, appending to out (tests call it directly).
void caller_convert(const unsigned char *data, size_t length, std::string &out);
