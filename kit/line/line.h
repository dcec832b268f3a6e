// The caller's line: a serial device (termios), standard input/output when
// DOOR_SERIAL is "stdio", a TCP connection for "tcp:HOST:PORT", or a
// descriptor the board left open (line_use_descriptor).  Owns the line's
// file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the line for port (counted from 0) at baud (0: the device's own
// rate): the device named by DOOR_SERIAL (a path, "%d" replaced by the port
// number; "stdio" for standard input/output) or /dev/ttyS<port>.  Raw mode,
// DTR raised.  "tcp:HOST:PORT" connects to HOST (a name, an IPv4 address or
// an IPv6 address in brackets) and uses the connection as a raw line, the
// port's 16 bits taken as an unsigned number.
// False when it cannot be opened, errno saying why, or when it shows no
// carrier (line_refused_no_carrier).
bool line_open(int16_t port, uint32_t baud);
// The device that line_open uses for port, for messages.
void line_device_name(int16_t port, char *out, size_t size);
// Makes the next line_open use fd, a descriptor the board left open: a
// terminal, or a telnet socket (telnet true).  -1 goes back to DOOR_SERIAL.
void line_use_descriptor(int fd, bool telnet);
// Makes the next line_open use standard input and output, as
// DOOR_SERIAL=stdio does (a local call on a terminal that is no console the
// door knows: that terminal is the caller's line).
void line_use_stdio(void);
// Whether the next line_open and the call watch the carrier through DCD
// where the line has it (the default).  Off for a line whose cable carries
// no DCD (NoCarrierDetect) and for a local call, which has no carrier: the
// line's carrier is then its end of stream or hang-up alone.
void line_set_carrier_detect(bool watched);
// True when the last line_open found a line with DCD (a serial device)
// showing no carrier, with the carrier watched: it did not take the line.
// The device was closed again untouched: no byte written, no settings
// changed, DTR not raised.
bool line_refused_no_carrier(void);
// True when the line speaks telnet.
bool line_is_telnet(void);
void line_close(void);
bool line_is_open(void);
// True when the line uses standard input/output.
bool line_is_stdio(void);
// True when DOOR_SERIAL makes standard input and output the line (the value
// "stdio"), or line_use_stdio did, whether or not the line is open yet.
bool line_names_stdio(void);
// Descriptor to poll for bytes from the caller, or -1.
int line_input_fd(void);
// Writes all bytes (short writes retried).  Does nothing without a line.
// While the line takes nothing, the watch set by line_set_watch runs; a
// line that stays full without it is given up after a bounded wait, and
// what is left is dropped at once when the watch says the call is ending.
void line_write(const void *data, size_t length);
// Reads what is waiting, without blocking: bytes read, 0 for none,
// -1 when the stream ended or hung up (carrier lost).
int line_read(void *buffer, size_t size);
// False once carrier is lost: DCD dropped where the device reports it,
// end of stream or hang-up otherwise.
bool line_carrier(void);
// True when a lost carrier shows only when asked (DCD of a serial device,
// which wakes no poll): a waiting call then looks at it now and then.
bool line_carrier_needs_asking(void);
// The same two for a caller that has just polled line_input_fd itself (the
// kit's watch polls both sides at once): line_read_polled takes the poll's
// revents instead of polling again, and line_carrier_polled judges a line
// without DCD by the hang-up that poll reported.
int line_read_polled(short revents, void *buffer, size_t size);
bool line_carrier_polled(void);
// Discards bytes waiting from the caller.
void line_purge_input(void);
// Waits until output is sent, at most timeout_ms.
void line_drain(uint32_t timeout_ms);
// Drops DTR, waits up to 5 s for carrier to go, raises DTR again.
void line_hangup(void);

// What the watch says while a write waits for a full line.
enum LineWatch {
    LINE_UNWATCHED = 0,   // no watch ran (before the call, while it ends):
                          // the write gives up after a bounded wait
    LINE_WATCHED,         // the watch ran and the call goes on: keep waiting
    LINE_ENDING,          // an end of the call is due: drop what is left
};
// The hook the call sets at start: it runs the kit's watch while a write
// waits for a full line (time limit, inactivity, carrier, keys) and reports
// what it found; it never ends the call.  Without a hook every wait is
// unwatched.
void line_set_watch(LineWatch (*watch)(void));
