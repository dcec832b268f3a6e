// The remote encoder: turns what happens on the local screen into the bytes
// that make the caller's terminal show the same, in ANSI or AVATAR/0 codes
// (or plain text).  It keeps track of what the caller's terminal shows (its
// attribute and cursor) and sends a colour or cursor code only when that
// changes something.  Bytes gather in a fixed buffer and go to the sink
// (the caller's line) when the buffer fills or encode_flush runs.
#pragma once

#include <cstddef>
#include <cstdint>

enum EncodeMode {
    ENCODE_PLAIN = 0,   // text only; no cursor or colour codes
    ENCODE_ANSI = 1,
    ENCODE_AVATAR = 2,
};

typedef void (*EncodeSink)(const void *data, size_t length);

constexpr size_t ENCODE_BUFFER_SIZE = 4096;
// Longest SGR code that encode_sgr writes, and longest cursor code.
constexpr size_t ENCODE_SGR_MAX = 24;
constexpr size_t ENCODE_CUP_MAX = 16;

// Where the encoded bytes go (null: dropped).
void encode_set_sink(EncodeSink sink);
EncodeSink encode_sink(void);
// Starts over in mode: what the caller's terminal shows is unknown, so the
// next text carries a cursor and a colour code.  Buffered bytes are kept.
void encode_start(EncodeMode mode);
EncodeMode encode_mode(void);

// The local screen stored byte in attr at row, col: send it there.
void encode_put(int row, int col, uint8_t attr, uint8_t byte);
// The local screen stored length bytes in attr from row, col on, all on
// that row: the same as encode_put for each, with one cursor move and one
// colour change for them all.
void encode_put_run(int row, int col, uint8_t attr, const uint8_t *bytes, size_t length);
// Sends one byte as it is (plain-mode text and control bytes, BEL).
void encode_raw(uint8_t byte);
// Sends the clear-screen code; the cleared screen shows attr and the
// cursor stands at 1,1.
void encode_clear(uint8_t attr);
// The local window scrolled: the caller's rows 1..23 are redrawn from the
// local screen at the next encode_cursor (a caller's terminal scrolls its
// whole screen, not the window), and text for them waits until then.
void encode_window_scrolled(void);
// Hands the caller's terminal back at the end of the call: its colours reset
// (SGR 0, or attribute 7 for AVATAR) and the cursor at the start of a fresh
// line below the door's window; a plain terminal gets the line end only.
void encode_end_screen(void);
// Brings the caller's cursor to row, col (and redraws a scrolled window).
void encode_cursor(int row, int col);
// Hands the buffered bytes to the sink.
void encode_flush(void);
// Bytes waiting in the buffer.
size_t encode_pending(void);

// Writes into out the shortest ANSI SGR code that changes from_attr (-1:
// unknown) to to_attr; returns its length (0 when nothing changes).
// bright_90: bright foreground as 90-97 and the blink bit ignored (for the
// local terminal); otherwise bold (1) and blink (5), as ANSI callers expect.
size_t encode_sgr(int from_attr, uint8_t to_attr, bool bright_90, char *out);
// Writes the ANSI cursor position code for row, col into out (ESC[H for
// 1,1; a 1 is left out); returns its length.
size_t encode_cup(int row, int col, char *out);
