// The custom door information file: a board's own caller file, named by
// CustomFileName and read one line per CustomFileLine keyword.
#pragma once

#include <ctime>

void custom_file_open(const char *name);
void custom_file_line(const char *type);
void custom_file_close(void);
// The custom file that was opened (its path as tried) and its last-written
// time, or null when none was.
const char *custom_file_opened(time_t *written);
// The 25 line types, as the kit's table in od_control starts out.
const char *const *kit_custom_line_names(void);
