// The TCP line: a connection the door makes to a port the board opened for
// it ("tcp:HOST:PORT" in DOOR_SERIAL).
#pragma once

// Connects to "HOST:PORT" with a bounded wait; the connected socket, or -1.
int line_connect_tcp(const char *host_port);
// The text for a failed open of the line whose errno was error: the
// resolver's own text when the last TCP connect failed on the host name,
// else strerror(error).
const char *line_connect_error_text(int error);
