// The kit's 49 configuration keywords: their names and what each one does;
// beside them SysopConsole and NoCarrierDetect (and the two charset
// keywords, charset_keywords.h).
#pragma once

// Carries out one kit keyword (keyword upper-cased, value as read).
// Returns true when the keyword is one of the kit's.
bool kit_config_keyword(const char *keyword, const char *value);
// The 49 keyword names, as the kit's table in od_control starts out.
const char *const *kit_keyword_names(void);
