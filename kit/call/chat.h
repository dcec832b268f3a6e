// The sysop's chat with the caller: the door's screen gives way to a chat
// screen on both sides, in which the sysop's typing shows in one colour
// and the caller's in another, one shared line at a
// time with word wrap at the right edge and Backspace.  A GB2312 character
// is never split, by the wrap or by Backspace.  ESC on the local keyboard
// ends the chat and puts the door's screen back on both sides.  The chat
// has no loop of its own: the call's loop hands it the keys.
#pragma once

#include <cstdint>

// The two colours (od_chat_color1 and od_chat_color2 at the start of the
// call).
void chat_set_colours(uint8_t sysop, uint8_t caller);
// Starts a chat: the door's screen kept, entry 9 of the log, the chat screen.
void chat_start(void);
// One byte typed on one side; returns false when it ends the chat (ESC on
// the local keyboard).
bool chat_key(bool remote, unsigned char byte);
// Ends the chat: entry 10 of the log, the door's screen back on both sides.
void chat_finish(void);
// Starts the chat's line state as chat_start does, on a cleared screen,
// without keeping the door's screen or writing the log (tests).
void chat_begin_for_test(void);
