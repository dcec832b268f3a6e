// The local console: the sysop's terminal on which the local screen's cell
// buffer is drawn, and from which the sysop's keys are read.  Only a
// terminal the door knows to be the sysop's is one: a Linux virtual
// console, or the terminal on standard input when the sysop says so.
#pragma once

#include "kit/line/charset.h"

#include <cstdint>
#include <string>

// Takes over the sysop's terminal if there is one (raw mode, restored at
// exit and on signals): standard input and output when they are a virtual
// console, or when stdin_named (the sysop named the terminal on standard
// input as his, SysopConsole or -SYSOPCONSOLE); else the controlling
// terminal when it is a virtual console.  Never the caller's line.  Without
// such a terminal, or in silent mode (silent: a remote call whose local
// display the board switched off), nothing is drawn.
void terminal_start(bool silent, bool stdin_named);
// True when terminal_start would find a terminal of the sysop's now (or
// has taken one).  Takes nothing over.
bool terminal_console_known(bool stdin_named);
// Gives the terminal back in the state it was found in.  Safe to call twice
// and from a signal handler.
void terminal_restore(void);
// Draws the cells of the local screen that changed since the last call.
void terminal_flush(void);
// Draws text (ASCII; other bytes as '?') at row, column 1 of the terminal
// alone, not into the local screen's cells: the caller never gets it, and
// it stays until those cells change or the screen is drawn anew.
void terminal_show_note(int row, const char *text, uint8_t attr);
// A line for the terminal's own screen, written once the local screen is
// given back at the end of the call, where the sysop still sees it (what
// the end of the call could not do).  Bytes that are not printable ASCII
// show as '?'.  A later note replaces an earlier one.
void terminal_leave_note(const char *text);
// Descriptor to poll for local key bytes, or -1.
int terminal_input_fd(void);
// True when a terminal shows the local screen (taken over, not in silent
// mode); without one the local screen is seen by nobody.
bool terminal_shows_screen(void);

// Around the sysop's shell: gives the terminal back in its normal mode
// (nothing is drawn or read meanwhile), and takes it over again with the
// whole local screen drawn anew.  Suspend returns false when there is no
// terminal to give.
bool terminal_suspend(void);
void terminal_resume(void);
// The terminal's input and output descriptors, -1 without a terminal.
void terminal_fds(int *in, int *out);

// Appends to out what brings a terminal in charset cs up to date with the
// local screen (CUP, SGR and text for the cells changed since the last
// render, then the cursor where it rests, cursor_rest.h), and marks those
// cells drawn.  terminal_flush writes this; tests call it directly.
void terminal_render(TerminalCharset cs, std::string &out);
// Forgets what the terminal shows, so that the next render draws it all.
void terminal_invalidate(void);
