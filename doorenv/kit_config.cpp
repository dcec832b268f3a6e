// STUB: kit keywords.
#include "doorenv/kit_config.h"
#include "doorkit/odkit.h"
// Takes no keywords and only fills gaps in od_control: a node still 0 becomes 1, an inactivity
// limit still 0 becomes 200.
void kit_config_begin(void) {}
bool kit_config_keyword(const char *, const char *) { return false; }
void kit_config_end(void) {}
bool kit_config_custom_file(void) { return false; }
void kit_config_settle_node(void) { if (od_control.od_node == 0) od_control.od_node = 1; }
// Zero counts as unset here, so it cannot be kept as a setting.
void kit_config_defaults(void) { if (od_control.od_inactivity == 0) od_control.od_inactivity = 200; }
void kit_config_apply_line_overrides(void) {}
void kit_config_apply_held_back(void) {}
const char *kit_config_sysop_name(void) { return nullptr; }
const char *kit_config_system_name(void) { return nullptr; }
// Null makes end_call skip its chdir.
const char *kit_config_start_dir(void) { return nullptr; }
const char *kit_config_personality(void) { return "STANDARD"; }
