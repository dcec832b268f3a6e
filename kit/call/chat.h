// The sysop's chat with the caller: the door's screen gives way to a chat
// screen on both sides, in which the sysop's typing shows in
// od_chat_color1 and the caller's in od_chat_color2, one shared line at a
// time with word wrap at the right edge and Backspace.  A GB2312 character
// is never split, by the wrap or by Backspace.  ESC on the local keyboard
// ends the chat and puts the door's screen back on both sides.
#pragma once

// Runs one chat until the sysop presses ESC (entries 9 and 10 of the log).
void chat_run(void);

// The chat's typing, for tests: one byte from one side, as the chat loop
// hands it on; returns false when it ends the chat.
bool chat_key(bool remote, unsigned char byte);
// Starts the chat's line state as chat_run does, on a cleared screen.
void chat_begin_for_test(void);
