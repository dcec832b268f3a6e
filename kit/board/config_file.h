// The configuration file reader: finds the file, splits each line into
// keyword and value, and hands every keyword line to the kit's keyword table
// and then to od_control.od_config_function.
#pragma once

// Reads the configuration file named by od_control.od_config_filename
// ("door.cfg" when unset).  An explicitly named file that cannot be opened
// ends the program with the start-up report.
void config_file_read(void);
// The same reading for callers that report the failure themselves:
// OD_CONFIG_READ, OD_CONFIG_ABSENT (the default door.cfg is not there),
// OD_CONFIG_UNOPENED (the file named cannot be opened) or
// OD_CONFIG_UNTRUSTED (others may write it: not read, od_config_refusal
// says why); see kit/odkit.h.  Nothing is logged or printed.
int config_file_load(void);

// Splits one line (NUL-terminated, at most 256 characters) into the
// upper-cased keyword (at most 32 characters) and the value.  Returns false
// for a blank or comment-only line.  The value points into the line buffer,
// which is modified.  keyword must hold 33 bytes.
bool config_split_line(char *line, char *keyword, char **value);
