// Key decoding for both keyboards: escape sequences from a table, a latency
// timer for partial sequences, Alt+key on the local terminal, and UTF-8 to
// GB2312 for a UTF-8 local terminal.  Owns one decoder state per side and
// each side's latency.
#include "kit/screen/keys.h"

#include "kit/screen/caller_charset.h"
#include "kit/screen/key_queue.h"
#include "kit/line/clock.h"

#include <cstring>
#include <string>

/* ==== Sequence table ==== */

constexpr unsigned SIDE_LOCAL = 1;
constexpr unsigned SIDE_REMOTE = 2;
constexpr unsigned SIDE_BOTH = SIDE_LOCAL | SIDE_REMOTE;

struct KeySequence {
    const char *bytes;
    uint8_t code;
    unsigned sides;
    size_t length;   // of bytes, counted once when the table is built
    constexpr KeySequence(const char *b, uint8_t c, unsigned s)
        : bytes(b), code(c), sides(s), length(std::char_traits<char>::length(b))
    {
    }
};

// Sequences as ANSI, VT100 application mode, xterm, PuTTY, the Linux console
// and VT52 terminals send them.  On the local side ESC followed by a letter
// is Alt+letter (below), so VT52 cursor keys are only read from the caller.
// BBS terminals (SyncTERM and its ANSI-BBS kin) send End, PgUp and PgDn as
// ESC [ K, ESC [ V and ESC [ U; no local terminal does, so they are read
// from the caller only.
static const KeySequence key_sequences[] = {
    {"\x1b[A", OD_KEY_UP, SIDE_BOTH},     {"\x1b[B", OD_KEY_DOWN, SIDE_BOTH},
    {"\x1b[C", OD_KEY_RIGHT, SIDE_BOTH},  {"\x1b[D", OD_KEY_LEFT, SIDE_BOTH},
    {"\x1bOA", OD_KEY_UP, SIDE_BOTH},     {"\x1bOB", OD_KEY_DOWN, SIDE_BOTH},
    {"\x1bOC", OD_KEY_RIGHT, SIDE_BOTH},  {"\x1bOD", OD_KEY_LEFT, SIDE_BOTH},
    {"\x1b" "A", OD_KEY_UP, SIDE_REMOTE}, {"\x1b" "B", OD_KEY_DOWN, SIDE_REMOTE},
    {"\x1b" "C", OD_KEY_RIGHT, SIDE_REMOTE}, {"\x1b" "D", OD_KEY_LEFT, SIDE_REMOTE},
    {"\x1b[H", OD_KEY_HOME, SIDE_BOTH},   {"\x1b[F", OD_KEY_END, SIDE_BOTH},
    {"\x1bOH", OD_KEY_HOME, SIDE_BOTH},   {"\x1bOF", OD_KEY_END, SIDE_BOTH},
    {"\x1b[1~", OD_KEY_HOME, SIDE_BOTH},  {"\x1b[2~", OD_KEY_INSERT, SIDE_BOTH},
    {"\x1b[3~", OD_KEY_DELETE, SIDE_BOTH}, {"\x1b[4~", OD_KEY_END, SIDE_BOTH},
    {"\x1b[5~", OD_KEY_PGUP, SIDE_BOTH},  {"\x1b[6~", OD_KEY_PGDN, SIDE_BOTH},
    {"\x1b[7~", OD_KEY_HOME, SIDE_BOTH},  {"\x1b[8~", OD_KEY_END, SIDE_BOTH},
    {"\x1b[K", OD_KEY_END, SIDE_REMOTE},  {"\x1b[V", OD_KEY_PGUP, SIDE_REMOTE},
    {"\x1b[U", OD_KEY_PGDN, SIDE_REMOTE},
    {"\x1bOP", OD_KEY_F1, SIDE_BOTH},     {"\x1bOQ", OD_KEY_F1 + 1, SIDE_BOTH},
    {"\x1bOR", OD_KEY_F1 + 2, SIDE_BOTH}, {"\x1bOS", OD_KEY_F1 + 3, SIDE_BOTH},
    {"\x1b[11~", OD_KEY_F1, SIDE_BOTH},   {"\x1b[12~", OD_KEY_F1 + 1, SIDE_BOTH},
    {"\x1b[13~", OD_KEY_F1 + 2, SIDE_BOTH}, {"\x1b[14~", OD_KEY_F1 + 3, SIDE_BOTH},
    {"\x1b[15~", OD_KEY_F1 + 4, SIDE_BOTH}, {"\x1b[17~", OD_KEY_F1 + 5, SIDE_BOTH},
    {"\x1b[18~", OD_KEY_F1 + 6, SIDE_BOTH}, {"\x1b[19~", OD_KEY_F1 + 7, SIDE_BOTH},
    {"\x1b[20~", OD_KEY_F1 + 8, SIDE_BOTH}, {"\x1b[21~", OD_KEY_F1 + 9, SIDE_BOTH},
    {"\x1b[23~", OD_KEY_F11, SIDE_BOTH},  {"\x1b[24~", OD_KEY_F12, SIDE_BOTH},
    {"\x1b[[A", OD_KEY_F1, SIDE_BOTH},    {"\x1b[[B", OD_KEY_F1 + 1, SIDE_BOTH},
    {"\x1b[[C", OD_KEY_F1 + 2, SIDE_BOTH}, {"\x1b[[D", OD_KEY_F1 + 3, SIDE_BOTH},
    {"\x1b[[E", OD_KEY_F1 + 4, SIDE_BOTH},
};

// PC scan codes of the letter keys, 'a' to 'z', for Alt+letter.
static const uint8_t alt_letter_codes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
// Alt+1 .. Alt+9 are 0x78 .. 0x80, Alt+0 is 0x81.
constexpr uint8_t ALT_DIGIT_ONE = 0x78;
constexpr uint8_t ALT_DIGIT_ZERO = 0x81;

/* ==== Decoder state ==== */

constexpr size_t KEY_SEQ_MAX = 16;
constexpr size_t UTF8_MAX = 4;
constexpr unsigned char ESC = 27;

struct KeyDecoder {
    unsigned char seq[KEY_SEQ_MAX];   // partial escape sequence
    size_t seq_len;
    long long seq_time;               // arrival of its last byte
    unsigned char utf8[UTF8_MAX];     // partial UTF-8 character
    size_t utf8_len;
    size_t utf8_need;
    long long utf8_time;
};

static KeyDecoder decoders[2];
static long long latency_ms[2] = {KEY_LATENCY_MS, KEY_LATENCY_MS};
static bool local_charset_known;
static TerminalCharset local_charset = CHARSET_PASS;

// Ten bits a byte on the line: start bit, eight data bits, stop bit.
constexpr long long BITS_PER_BYTE = 10;

void keys_set_line_rate(uint32_t bits_per_second)
{
    long long two_bytes = 0;
    if (bits_per_second > 0) two_bytes = (2 * BITS_PER_BYTE * 1000 + bits_per_second - 1) / bits_per_second;
    latency_ms[KEY_SIDE_REMOTE] = two_bytes > KEY_LATENCY_MS ? two_bytes : KEY_LATENCY_MS;
}

void keys_set_local_charset(TerminalCharset charset)
{
    local_charset = charset;
    local_charset_known = true;
}

void keys_reset(void)
{
    memset(decoders, 0, sizeof decoders);
}

/* ==== Events ==== */

static void emit(KeySide side, int16_t type, unsigned char code)
{
    tODInputEvent event;
    event.EventType = type;
    event.bFromRemote = side == KEY_SIDE_REMOTE;
    event.chKeyPress = (char)code;
    input_queue_push(event);
}

static void emit_character(KeySide side, unsigned char ch)
{
    // A terminal's Backspace key sends DEL; the PC keyboard's sends BS.
    if (side == KEY_SIDE_LOCAL && ch == 127) ch = 8;
    emit(side, EVENT_CHARACTER, ch);
}

/* ==== Matching ==== */

enum MatchKind { MATCH_NONE, MATCH_PARTIAL, MATCH_DROP };

struct Match {
    MatchKind kind;   // NONE: no key starts so; PARTIAL: more may follow
    int code;         // complete key for these bytes, or -1
};

static int alt_code(unsigned char ch)
{
    if (ch >= 'a' && ch <= 'z') return alt_letter_codes[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') return alt_letter_codes[ch - 'A'];
    if (ch >= '1' && ch <= '9') return ALT_DIGIT_ONE + (ch - '1');
    if (ch == '0') return ALT_DIGIT_ZERO;
    return -1;
}

// An unfinished control sequence: ESC [ followed by parameter and
// intermediate bytes only.
static bool csi_open(const unsigned char *s, size_t n)
{
    if (n < 2 || s[1] != '[') return false;
    for (size_t i = 2; i < n; i++)
        if (s[i] < 0x20 || s[i] > 0x3F) return false;
    return true;
}

// A complete control sequence: the open part and one final byte.
static bool csi_complete(const unsigned char *s, size_t n)
{
    return n >= 3 && csi_open(s, n - 1) && s[n - 1] >= 0x40 && s[n - 1] <= 0x7E;
}

static Match match_sequence(KeySide side, const unsigned char *s, size_t n)
{
    const unsigned side_bit = side == KEY_SIDE_LOCAL ? SIDE_LOCAL : SIDE_REMOTE;
    Match m = {MATCH_NONE, -1};
    for (const KeySequence &k : key_sequences) {
        if (!(k.sides & side_bit) || k.length < n) continue;
        // The newest byte first: it turns most sequences away at once.
        if (n > 0 && (k.bytes[n - 1] != (char)s[n - 1] || memcmp(k.bytes, s, n - 1) != 0)) continue;
        if (k.length == n) m.code = k.code;
        else m.kind = MATCH_PARTIAL;
    }
    if (side == KEY_SIDE_LOCAL && n == 2 && m.code < 0) m.code = alt_code(s[1]);
    if (m.kind == MATCH_NONE && m.code < 0) {
        if (csi_open(s, n)) m.kind = MATCH_PARTIAL;
        // An unknown key (Ctrl+cursor, bracketed paste marks ...) is
        // swallowed whole: delivered as characters it would start with ESC,
        // which the door takes as "leave".
        else if (csi_complete(s, n)) m.kind = MATCH_DROP;
    }
    return m;
}

/* ==== Decoding ==== */

static void decode_byte(KeySide side, unsigned char b, long long now);

// Delivers the pending bytes as plain characters.  Bytes after the first
// are decoded again, since one of them may start a new sequence.
static void flush_sequence(KeySide side, long long now)
{
    KeyDecoder &d = decoders[side];
    unsigned char rest[KEY_SEQ_MAX];
    const size_t n = d.seq_len;
    memcpy(rest, d.seq, n);
    d.seq_len = 0;
    if (n == 0) return;
    emit_character(side, rest[0]);
    for (size_t i = 1; i < n; i++) decode_byte(side, rest[i], now);
}

static void resolve_sequence(KeySide side, long long now)
{
    KeyDecoder &d = decoders[side];
    const Match m = match_sequence(side, d.seq, d.seq_len);
    if (m.kind == MATCH_DROP) {
        d.seq_len = 0;
    } else if (m.kind == MATCH_PARTIAL) {
        // Wait for more, even with a complete key at hand (local ESC O is
        // Alt+O but also the start of ESC O A); the latency decides.
        if (d.seq_len == KEY_SEQ_MAX) flush_sequence(side, now);
    } else if (m.code >= 0) {
        d.seq_len = 0;
        emit(side, EVENT_EXTENDED_KEY, (unsigned char)m.code);
    } else {
        flush_sequence(side, now);
    }
}

static bool local_is_utf8(void)
{
    if (!local_charset_known) keys_set_local_charset(charset_from_environment());
    return local_charset == CHARSET_UTF8;
}

static size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A UTF-8 local terminal, or a caller whose charset is UTF-8.
static bool side_is_utf8(KeySide side)
{
    return side == KEY_SIDE_LOCAL ? local_is_utf8() : caller_charset() == CHARSET_UTF8;
}

// Collects a UTF-8 character from one side and queues its GB2312 pair;
// characters without one, and broken sequences, are dropped.
static void decode_utf8(KeySide side, unsigned char b, long long now)
{
    KeyDecoder &d = decoders[side];
    if (d.utf8_need == 0) {
        d.utf8_need = utf8_length(b);
        if (d.utf8_need == 0) return;
        d.utf8[0] = b;
        d.utf8_len = 1;
        d.utf8_time = now;
        return;
    }
    d.utf8[d.utf8_len++] = b;
    d.utf8_time = now;
    if (d.utf8_len < d.utf8_need) return;
    unsigned char gb[2];
    if (charset_utf8_to_gb((const char *)d.utf8, d.utf8_len, gb) == 2) {
        emit(side, EVENT_CHARACTER, gb[0]);
        emit(side, EVENT_CHARACTER, gb[1]);
    }
    d.utf8_len = d.utf8_need = 0;
}

static void decode_byte(KeySide side, unsigned char b, long long now)
{
    KeyDecoder &d = decoders[side];
    if (d.seq_len > 0) {
        d.seq[d.seq_len++] = b;
        d.seq_time = now;
        resolve_sequence(side, now);
        return;
    }
    if (side_is_utf8(side)) {
        const bool continuation = b >= 0x80 && b <= 0xBF;
        if (d.utf8_need > 0 && !continuation) d.utf8_len = d.utf8_need = 0;
        if (d.utf8_need > 0 || b >= 0x80) {
            decode_utf8(side, b, now);
            return;
        }
    }
    if (b == ESC) {
        d.seq[0] = b;
        d.seq_len = 1;
        d.seq_time = now;
        return;
    }
    emit_character(side, b);
}

void keys_decode(KeySide side, const unsigned char *bytes, size_t length, long long now_ms)
{
    for (size_t i = 0; i < length; i++) decode_byte(side, bytes[i], now_ms);
}

void input_feed_for_test(bool remote, const char *bytes, size_t length)
{
    keys_decode(remote ? KEY_SIDE_REMOTE : KEY_SIDE_LOCAL, (const unsigned char *)bytes, length, clock_now_ms());
}

/* ==== Latency ==== */

void keys_expire(long long now)
{
    for (int s = KEY_SIDE_LOCAL; s <= KEY_SIDE_REMOTE; s++) {
        const KeySide side = (KeySide)s;
        KeyDecoder &d = decoders[side];
        const long long latency = latency_ms[side];
        if (d.utf8_need > 0 && now - d.utf8_time >= latency) d.utf8_len = d.utf8_need = 0;
        if (d.seq_len == 0 || now - d.seq_time < latency) continue;
        const Match m = match_sequence(side, d.seq, d.seq_len);
        if (m.code >= 0) {
            d.seq_len = 0;
            emit(side, EVENT_EXTENDED_KEY, (unsigned char)m.code);
        } else {
            // Nothing can arrive late any more: what was typed is plain text.
            unsigned char text[KEY_SEQ_MAX];
            const size_t n = d.seq_len;
            memcpy(text, d.seq, n);
            d.seq_len = 0;
            for (size_t i = 0; i < n; i++) emit_character(side, text[i]);
        }
    }
}

long long keys_pending_ms(long long now)
{
    long long next = -1;
    for (int s = KEY_SIDE_LOCAL; s <= KEY_SIDE_REMOTE; s++) {
        const KeyDecoder &d = decoders[s];
        long long times[2];
        int count = 0;
        if (d.seq_len > 0) times[count++] = d.seq_time;
        if (d.utf8_need > 0) times[count++] = d.utf8_time;
        for (int i = 0; i < count; i++) {
            long long left = times[i] + latency_ms[s] - now;
            if (left < 0) left = 0;
            if (next < 0 || left < next) next = left;
        }
    }
    return next;
}
