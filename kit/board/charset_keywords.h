// The two charset keywords beside the kit's 49: CallerCharset and FileCharset.
#pragma once

// True when keyword is one of them (its value then taken).
bool charset_keyword(const char *keyword, const char *value);
