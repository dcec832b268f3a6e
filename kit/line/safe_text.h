// Outside text made safe to show or write: safe_text_char, safe_text_copy
// and safe_text_in_place, declared in the kit's public face (kit/odkit.h)
// since the door uses them too; defined in safe_text.cpp.
#pragma once

#include "kit/odkit.h"
