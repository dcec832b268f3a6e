// The door's own four settings, filled from the configuration file by the
// door's keyword handler and not changed after start-up.
#pragma once

constexpr int JAM_NAME_SIZE = 80;
constexpr int USERS_PATH_SIZE = 80;
constexpr int ORIGIN_SIZE = 80;
constexpr int ADDRESS_SIZE = 20;

extern char JamName[JAM_NAME_SIZE];
extern char users_full_path[USERS_PATH_SIZE];
extern char Origin[ORIGIN_SIZE];
extern char Address[ADDRESS_SIZE];

// The door's keyword handler, installed in od_control.od_config_function.
void custom_line_function(char *keyword, char *options);
