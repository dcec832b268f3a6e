// STUB: configuration file reader.
#include "doorenv/config_file.h"
void config_file_read(void) {}
bool config_split_line(char *, char *, char **) { return false; }
