// Key decoding for both keyboards and the kit's input queue.  The decoder
// turns the byte stream of each side (the local terminal, the caller's line)
// into input events: plain characters, and the cursor, editing and function
// keys as extended keys with the PC keyboard's scan codes.  One decoder
// state per side holds a partial escape sequence with the time of its last
// byte; once the side's latency passes without the rest (KEY_LATENCY_MS, or
// two bytes' time on a slower modem line), the bytes count as plain
// characters (a lone ESC arrives as 27).  Times are the monotonic clock's
// milliseconds, handed in by the call's loop, which reads the clock once
// per wake-up.  On a UTF-8 local terminal, and from a UTF-8 caller
// (caller_charset), characters are turned into GB2312 pairs first.
// Complete keys go into the input queue (key_queue.h).
#pragma once

#include "kit/line/charset.h"
#include "kit/odkit.h"

#include <cstddef>
#include <cstdint>

enum KeySide {
    KEY_SIDE_LOCAL = 0,
    KEY_SIDE_REMOTE = 1,
};

// How long the next byte of an escape sequence may take to arrive, counted
// from the one before.  A terminal writes a key's sequence at once, and a
// telnet client sends it in one segment, so its bytes come in one read; a
// modem line of 600 bps or more brings them at most 17 ms apart.  A lone
// ESC (leave, cancel) counts after this wait, as long as terminal
// multiplexers wait.
constexpr long long KEY_LATENCY_MS = 25;

// The rate of the caller's line in bits per second (0: not known, a local
// call): the caller's side waits at least two bytes' time at that rate,
// longer than KEY_LATENCY_MS below 800 bps (34 ms at 600 bps, 67 at 300).
void keys_set_line_rate(uint32_t bits_per_second);
// Decodes bytes from one side that came at now_ms; complete keys go into the
// input queue.
void keys_decode(KeySide side, const unsigned char *bytes, size_t length, long long now_ms);
// Delivers partial sequences whose latency has passed by now_ms as plain
// characters (and drops an unfinished UTF-8 character).  Run only after a
// look at both sides, so that the rest of a sequence that came meanwhile is
// decoded first.
void keys_expire(long long now_ms);
// Milliseconds from now_ms until the next partial sequence expires, 0 when
// one already has, -1 when nothing is pending.
long long keys_pending_ms(long long now_ms);
// Forgets partial sequences on both sides.
void keys_reset(void);
// The local terminal's character set; taken from the environment at the
// first local byte unless set here.
void keys_set_local_charset(TerminalCharset charset);

// Test seam: feeds bytes as if they came from one side now (the kit's
// monotonic clock, kit/line/clock.h).
void input_feed_for_test(bool remote, const char *bytes, size_t length);
