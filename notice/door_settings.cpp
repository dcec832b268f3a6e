// The door's four settings and the keyword handler that fills them from the
// configuration file's keyword lines.
#include "notice/door_settings.h"

#include "kit/odkit.h"

#include <cstddef>
#include <cstring>

const char Door_Log_File_Name[] = "ZEVOZIVU.LOG";
static_assert(sizeof Door_Log_File_Name <= sizeof od_control.od_logfile_name);

// Keyword comparison that folds only the ASCII letters.
static bool same_keyword(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = (*a >= 'a' && *a <= 'z') ? (char)(*a - 'a' + 'A') : *a;
        char y = (*b >= 'a' && *b <= 'z') ? (char)(*b - 'a' + 'A') : *b;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Replaces the setting with value, cut to the setting's capacity.
static void store_setting(char *setting, size_t size, const char *value)
{
    size_t length = strnlen(value, size - 1);
    memcpy(setting, value, length);
    setting[length] = 0;
}

void custom_line_function(char *keyword, char *options)
{
    if (!keyword || !options) return;
    if (same_keyword(keyword, "JAMName")) store_setting(JamName, sizeof JamName, options);
    if (same_keyword(keyword, "USERS_BBS_Name"))
        store_setting(users_full_path, sizeof users_full_path, options);
    if (same_keyword(keyword, "Origin")) store_setting(Origin, sizeof Origin, options);
    if (same_keyword(keyword, "Address")) store_setting(Address, sizeof Address, options);
}

void Install_Door_Settings(void)
{
    od_control.od_config_file = ODConfigInit;
    od_control.od_config_function = custom_line_function;
    memcpy(od_control.od_logfile_name, Door_Log_File_Name, sizeof Door_Log_File_Name);
}
