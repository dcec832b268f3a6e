// Key decoding for both keyboards and the kit's input queue.  The decoder
// turns the byte stream of each side (the local terminal, the caller's line)
// into input events: plain characters, and the cursor, editing and function
// keys as extended keys with the PC keyboard's scan codes.  One decoder
// state per side holds a partial escape sequence with the time of its last
// byte; once KEY_LATENCY_MS pass without the rest, the bytes count as plain
// characters (a lone ESC arrives as 27).  On a UTF-8 local terminal, and
// from a UTF-8 caller (caller_charset), characters are turned into GB2312
// pairs first.
// Complete keys go into the input queue (key_queue.h).
#pragma once

#include "kit/line/charset.h"
#include "kit/odkit.h"

#include <cstddef>

enum KeySide {
    KEY_SIDE_LOCAL = 0,
    KEY_SIDE_REMOTE = 1,
};

// How long the rest of an escape sequence may take to arrive.  Long enough
// for a sequence split over two network packets, short enough that a lone
// ESC feels immediate.
constexpr long long KEY_LATENCY_MS = 100;

// Decodes bytes from one side; complete keys go into the input queue.
void keys_decode(KeySide side, const unsigned char *bytes, size_t length);
// Delivers partial sequences whose latency has passed as plain characters
// (and drops an unfinished UTF-8 character).
void keys_expire(void);
// Milliseconds until the next partial sequence expires, 0 when one already
// has, -1 when nothing is pending.
long long keys_pending_ms(void);
// Forgets partial sequences on both sides.
void keys_reset(void);
// The local terminal's character set; taken from the environment at the
// first local byte unless set here.
void keys_set_local_charset(TerminalCharset charset);

// Test seam: feeds bytes as if they came from one side.  (The latency runs
// on the kit's monotonic clock, kit/line/clock.h.)
void input_feed_for_test(bool remote, const char *bytes, size_t length);
