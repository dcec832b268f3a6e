// GB2312 to UTF-8 on the caller's line.  The converter follows the
// encoder's codes so that only text bytes are converted: an ANSI sequence
// runs from ESC to its final byte, an AVATAR ^V command carries 0 to 2
// binary parameter bytes, and an AVATAR ^Y repeat of a byte above 127 is
// sent as the repeated text, converted.  A GB2312 lead byte whose trail does
// not follow is shown as "?", as the local drawer shows it.
#include "kit/screen/caller_charset.h"

#include "kit/screen/cell_utf8.h"
#include "kit/screen/encode.h"
#include "kit/line/line.h"

#include <cstdint>
#include <strings.h>

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char AVT_COMMAND = 22;   // ^V
constexpr unsigned char AVT_REPEAT = 25;    // ^Y
constexpr unsigned char AVT_SET_ATTR = 1;   // one parameter
constexpr unsigned char AVT_GOTO = 8;       // two parameters

enum State : uint8_t { TEXT, ESCAPE, CSI, AVT_CMD, AVT_PARAMS, REPEAT_BYTE, REPEAT_COUNT };

TerminalCharset current = CHARSET_PASS;
bool set_by_command_line;

struct Converter {
    State state = TEXT;
    int params_left = 0;
    unsigned char repeat_byte = 0;
    unsigned char lead = 0;   // a GB2312 lead byte waiting for its trail
};
Converter conv;

void text_byte(unsigned char b, std::string &out)
{
    if (conv.lead) {
        const unsigned char lead = conv.lead;
        conv.lead = 0;
        if (charset_is_gb_trail(b)) {
            char cell[CHARSET_CELL_UTF8_MAX];
            const size_t n = cell_utf8(lead, b, cell);
            if (n > 0) out.append(cell, n);
            else out.append("??");
            return;
        }
        out.push_back('?');
    }
    if (b < 0x80) out.push_back(static_cast<char>(b));
    else if (charset_is_gb_lead(b)) conv.lead = b;
    else out.push_back('?');
}

// A control code begins: a lead byte still waiting has no trail.
void code_starts(std::string &out)
{
    if (!conv.lead) return;
    conv.lead = 0;
    out.push_back('?');
}

void convert_byte(unsigned char b, bool avatar, std::string &out)
{
    switch (conv.state) {
    case TEXT:
        if (b == ESC) {
            code_starts(out);
            out.push_back(static_cast<char>(b));
            conv.state = ESCAPE;
        } else if (avatar && b == AVT_COMMAND) {
            code_starts(out);
            out.push_back(static_cast<char>(b));
            conv.state = AVT_CMD;
        } else if (avatar && b == AVT_REPEAT) {
            conv.state = REPEAT_BYTE;   // sent once the count is known
        } else {
            text_byte(b, out);
        }
        return;
    case ESCAPE:
        out.push_back(static_cast<char>(b));
        conv.state = b == '[' ? CSI : TEXT;
        return;
    case CSI:
        out.push_back(static_cast<char>(b));
        if (b >= 0x40 && b <= 0x7E) conv.state = TEXT;
        return;
    case AVT_CMD:
        out.push_back(static_cast<char>(b));
        conv.params_left = b == AVT_SET_ATTR ? 1 : b == AVT_GOTO ? 2 : 0;
        conv.state = conv.params_left > 0 ? AVT_PARAMS : TEXT;
        return;
    case AVT_PARAMS:
        out.push_back(static_cast<char>(b));
        if (--conv.params_left == 0) conv.state = TEXT;
        return;
    case REPEAT_BYTE:
        conv.repeat_byte = b;
        conv.state = REPEAT_COUNT;
        return;
    case REPEAT_COUNT:
        conv.state = TEXT;
        if (conv.repeat_byte < 0x80) {
            code_starts(out);
            const char code[3] = {static_cast<char>(AVT_REPEAT), static_cast<char>(conv.repeat_byte),
                                  static_cast<char>(b)};
            out.append(code, sizeof code);
        } else {
            for (int i = 0; i < b; i++) text_byte(conv.repeat_byte, out);
        }
        return;
    }
}

}  // namespace

bool caller_charset_parse(const char *name, TerminalCharset *out)
{
    if (!name) return false;
    if (strcasecmp(name, "GB2312") == 0) *out = CHARSET_PASS;
    else if (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0) *out = CHARSET_UTF8;
    else return false;
    return true;
}

void caller_charset_set(TerminalCharset charset, bool from_command_line)
{
    if (set_by_command_line && !from_command_line) return;
    current = charset;
    if (from_command_line) set_by_command_line = true;
}

TerminalCharset caller_charset(void) { return current; }

void caller_charset_reset(void)
{
    current = CHARSET_PASS;
    set_by_command_line = false;
    conv = Converter();
}

// The bytes that text passes as they are: ASCII that starts no code, in
// ANSI ([0]) and in AVATAR ([1]).
struct PlainBytes {
    bool of[2][256];
    constexpr PlainBytes() : of()
    {
        for (int b = 0; b < 0x80; b++) {
            of[0][b] = b != ESC;
            of[1][b] = b != ESC && b != AVT_COMMAND && b != AVT_REPEAT;
        }
    }
};
static constexpr PlainBytes kPlain;

void caller_convert(const unsigned char *data, size_t length, std::string &out)
{
    const bool avatar = encode_mode() == ENCODE_AVATAR;
    const bool *plain = kPlain.of[avatar ? 1 : 0];
    for (size_t i = 0; i < length;) {
        // A run of ASCII text goes out whole.
        if (conv.state == TEXT && !conv.lead) {
            size_t end = i;
            while (end < length && plain[data[end]]) ++end;
            out.append(reinterpret_cast<const char *>(data + i), end - i);
            i = end;
            if (i == length) break;
        }
        convert_byte(data[i++], avatar, out);
    }
}

void caller_send(const void *data, size_t length)
{
    if (current != CHARSET_UTF8) {
        line_write(data, length);
        return;
    }
    // Kept, so that a frame allocates nothing, and never destroyed: the
    // end of the call sends from an exit handler, after static objects.
    static std::string &out = *new std::string;
    out.clear();
    caller_convert(static_cast<const unsigned char *>(data), length, out);
    line_write(out.data(), out.size());
}
