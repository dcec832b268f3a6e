// The door's own four settings, filled from the configuration file by the
// door's keyword handler and not changed after start-up.  The user file's
// path is the shell's own (it opens the file); the notices' three settings
// live in notice/, where the handler hands them down.
#pragma once

#include "notice/notice_settings.h"

constexpr int USERS_PATH_SIZE = 80;

extern char users_full_path[USERS_PATH_SIZE];

// The door's keyword handler, installed in od_control.od_config_function.
void custom_line_function(char *keyword, char *options);
