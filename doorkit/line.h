// The caller's line: a serial device (termios), or standard input/output
// when DOOR_SERIAL is "stdio".  Owns the line's file descriptors.
// Return convention: 0 for success, -1 for failure.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the line for od_control.port at od_control.baud: the device named by
// DOOR_SERIAL (a path, "%d" replaced by the port number; "stdio" for standard
// input/output) or /dev/ttyS<port>.  Raw mode, DTR raised.
int line_open(void);
// The device that line_open uses for od_control.port, for messages.
void line_device_name(char *out, size_t size);
void line_close(void);
bool line_is_open(void);
// True when the line uses standard input/output.
bool line_is_stdio(void);
// Descriptor to poll for bytes from the caller, or -1.
int line_input_fd(void);
// Writes all bytes (short writes retried).  Does nothing without a line.
void line_write(const void *data, size_t length);
// Reads what is waiting, without blocking: bytes read, 0 for none,
// -1 when the stream ended or hung up (carrier lost).
int line_read(void *buffer, size_t size);
// False once carrier is lost: DCD dropped where the device reports it,
// end of stream or hang-up otherwise.
bool line_carrier(void);
// Discards bytes waiting from the caller.
void line_purge_input(void);
// Waits until output is sent, at most timeout_ms.
void line_drain(uint32_t timeout_ms);
// Drops DTR, waits up to 5 s for carrier to go, raises DTR again.
void line_hangup(void);
