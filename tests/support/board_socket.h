// What a test needs to play a board that hands the door its caller: a
// listening socket on the loopback at a port the system picks, a bounded
// accept, and the DOOR32.SYS text that names the caller's descriptor.
#pragma once

#include <string>

// A listening TCP socket on 127.0.0.1 (close-on-exec); -1 on failure.
// *port receives the port.
int listen_on_loopback(int *port);
// Accepts one connection within timeout_ms; the socket is not
// close-on-exec, so that a door started afterwards inherits it.  -1 on
// time-out.
int accept_within(int listener, int timeout_ms);
// The DOOR32.SYS text: comm type, handle, user name (also the alias),
// security, minutes, emulation, node; lines end in CR LF.
std::string door32_text(int type, long long handle, const std::string &name, int security = 255,
                        int minutes = 60, int emulation = 1, int node = 1);
