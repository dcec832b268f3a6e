// Telnet receive filter and send escaping.  The receiver is a small state
// machine that keeps its state between reads, since a board's network
// stack may split a command, or the CR LF of an Enter, over two segments.
#include "kit/line/telnet.h"

#include <cstdint>

namespace {

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char WILL = 251;   // WILL, WONT, DO, DONT: 251 to 254
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char CR = '\r';
constexpr unsigned char LF = '\n';

enum State : uint8_t {
    DATA,          // ordinary bytes
    AFTER_CR,      // a CR was passed on; a LF or NUL behind it is dropped
    COMMAND,       // IAC seen
    OPTION,        // IAC WILL/WONT/DO/DONT seen: the option byte follows
    SUB,           // inside IAC SB ... : everything up to IAC SE is dropped
    SUB_IAC,       // IAC seen inside a subnegotiation
};

State state = DATA;

}  // namespace

void telnet_reset(void) { state = DATA; }

size_t telnet_receive(unsigned char *bytes, size_t length)
{
    size_t kept = 0;
    for (size_t i = 0; i < length; i++) {
        const unsigned char b = bytes[i];
        switch (state) {
        case AFTER_CR:
            state = DATA;
            if (b == LF || b == 0) break;
            [[fallthrough]];
        case DATA:
            if (b == IAC) {
                state = COMMAND;
            } else {
                bytes[kept++] = b;
                if (b == CR) state = AFTER_CR;
            }
            break;
        case COMMAND:
            if (b == IAC) {
                bytes[kept++] = IAC;   // an escaped data byte 0xFF
                state = DATA;
            } else if (b >= WILL && b <= DONT) {
                state = OPTION;
            } else if (b == SB) {
                state = SUB;
            } else {
                state = DATA;          // NOP, AYT, GA and the other two-byte commands
            }
            break;
        case OPTION:
            state = DATA;
            break;
        case SUB:
            if (b == IAC) state = SUB_IAC;
            break;
        case SUB_IAC:
            // IAC SE ends it; IAC IAC is a data byte of the subnegotiation.
            state = b == SE ? DATA : SUB;
            break;
        }
    }
    return kept;
}

size_t telnet_escaped_length(const unsigned char *data, size_t length)
{
    size_t n = length;
    for (size_t i = 0; i < length; i++)
        if (data[i] == IAC) n++;
    return n;
}

void telnet_escape(const unsigned char *data, size_t length, unsigned char *out)
{
    for (size_t i = 0; i < length; i++) {
        *out++ = data[i];
        if (data[i] == IAC) *out++ = IAC;
    }
}
