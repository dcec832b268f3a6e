// The colour words of od_color_config (declared in odkit.h).
#pragma once

// The twelve colour words, as the kit's table in od_control starts out.
const char *const *kit_colour_words(void);
