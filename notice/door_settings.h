// The door's own four settings, filled from the configuration file by the
// door's keyword handler and not changed after start-up.  The user file's
// path lives in users/ and the notices' three settings in notice/, where
// the handler hands them down.  The door (shell/) and the sysop's tool
// (admin/) both install the handler, so both read door.cfg alike.
#pragma once

#include "notice/notice_settings.h"
#include "users/users_bbs.h"

// The door's log file name, unless LogFileName names another.
extern const char Door_Log_File_Name[];

// The door's keyword handler, installed in od_control.od_config_function
// by the program.
void custom_line_function(char *keyword, char *options);
// Sets od_control up to read door.cfg as the door reads it: the kit's
// configuration-file component, the keyword handler and the log's name.
void Install_Door_Settings(void);
