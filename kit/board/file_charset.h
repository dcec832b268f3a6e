// The charset of the sysop's text files (door.cfg, NOEDIT.TXT, the custom
// door information file, the text drop files): GB2312, or UTF-8 converted
// to GB2312 as the file is read.  "auto" (the default) takes a file as
// UTF-8 when it starts with a byte-order mark, or when it is valid UTF-8
// with bytes above 127 and is not valid GB2312 (930 GB2312 characters are
// also valid two-byte UTF-8, so a short GB2312 text often is both: it stays
// GB2312).  Each file auto takes as UTF-8 is named in the log, and so is
// each that reads both ways (valid UTF-8 and valid GB2312, no mark): such a
// file is read as GB2312.  The protected-user list, which fails closed, is
// read by od_open_list instead (list_file.cpp), in both readings.  The
// FileCharset keyword forces either.  Owns the setting and whether the drop
// file was read as UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum FileCharset {
    FILE_CHARSET_AUTO = 0,
    FILE_CHARSET_GB2312 = 1,
    FILE_CHARSET_UTF8 = 2,
};

// Reads a FileCharset value ("auto", "GB2312", "UTF-8"/"UTF8", any case);
// false for anything else.
bool file_charset_parse(const char *name, FileCharset *out);
void file_charset_set(FileCharset charset);
FileCharset file_charset_setting(void);

// The UTF-8 byte-order mark at the start of data.
constexpr size_t UTF8_BOM_LENGTH = 3;
bool file_charset_has_bom(const char *data, size_t length);
// Length of the valid UTF-8 sequence at s (at most n bytes), 0 when there
// is none (overlong forms, surrogates and values past U+10FFFF included).
size_t file_charset_utf8_length(const unsigned char *s, size_t n);

// How data reads under the setting: auto gives FILE_READS_BOTH to a text
// that is valid UTF-8 with bytes above 127 and valid GB2312 too, and has no
// byte-order mark.
enum FileReading {
    FILE_READS_GB2312 = 0,
    FILE_READS_UTF8 = 1,
    FILE_READS_BOTH = 2,
};
FileReading file_charset_reading(const char *data, size_t length, FileCharset setting);
// True when data is to be read as UTF-8 under the setting (one that reads
// both ways is read as GB2312).
bool file_charset_is_utf8(const char *data, size_t length, FileCharset setting);
// UTF-8 text to GB2312 (a byte-order mark at the start left out).  A
// character without a GB2312 form becomes "?".
std::string file_charset_utf8_to_gb(const char *data, size_t length);
// GB2312 text to UTF-8; a byte that is not ASCII nor part of a GB2312 pair
// becomes "?".
std::string file_charset_gb_to_utf8(const char *data, size_t length);

// The conversions behind od_text_from_locale and od_text_to_locale
// (kit/odkit.h), with the locale's charset given: utf8, or GB2312 passed
// through.
long file_charset_text_to_gb(const char *text, char *out, size_t cap, bool utf8);
size_t file_charset_text_from_gb(const char *text, char *out, size_t cap, bool utf8);

// Takes an open text stream (null passes through) and gives back one that
// reads GB2312: the same stream, rewound, when the file is read as GB2312;
// otherwise a temporary stream holding the converted text (the original is
// closed).  *was_utf8, when given, says which.  name: the file's name for
// the log line when auto takes it as UTF-8 (null: none).  config_file: the
// file is door.cfg, whose own FileCharset line decides for it too.
// had_bom, when given, says whether it started with a byte-order mark.
FILE *file_charset_open_as_gb(FILE *f, const char *name, bool config_file, bool *was_utf8 = nullptr,
                              bool *had_bom = nullptr);
// Logs that auto took the file name as UTF-8; held until the log opens
// when it is not open yet.
void file_charset_note_utf8(const char *name);
// Logs that the file name reads both as GB2312 and as UTF-8 and was read
// as GB2312; held like the above.
void file_charset_note_both(const char *name);
// Writes the held lines once the log is open.
void file_charset_log_notes(void);

// The drop file was read as UTF-8 (with a byte-order mark): the lines the
// door changes are written back in UTF-8.
extern bool dropfile_read_utf8;
extern bool dropfile_read_bom;
