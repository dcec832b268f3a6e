// The telnet protocol on a caller's socket, as far as a door needs it: the
// caller's telnet commands are taken out of the byte stream before the key
// decoder sees it, and a data byte 0xFF going to the caller is doubled.  The
// door negotiates nothing itself, so the modes the board negotiated stay.
// Owns the receive state (a command or a CR split over two reads).
#pragma once

#include <cstddef>

// Forgets a half-received command (a new connection starts).
void telnet_reset(void);
// Filters length bytes received from the caller in place and returns how
// many data bytes are left: IAC commands (WILL/WONT/DO/DONT with their
// option, SB ... SE, and the two-byte ones) are removed, IAC IAC becomes one
// 0xFF, and the CR LF or CR NUL of an Enter becomes one CR.
size_t telnet_receive(unsigned char *bytes, size_t length);
// Bytes that data of length bytes takes once each 0xFF is doubled.
size_t telnet_escaped_length(const unsigned char *data, size_t length);
// Copies data into out (telnet_escaped_length bytes) with each 0xFF doubled.
void telnet_escape(const unsigned char *data, size_t length, unsigned char *out);
