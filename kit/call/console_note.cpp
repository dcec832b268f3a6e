// The local console's start-up note; see console_note.h.
#include "kit/call/console_note.h"

#include "kit/board/logfile.h"
#include "kit/screen/output.h"
#include "kit/screen/terminal.h"

constexpr int NOTE_ROW = 23;
constexpr uint8_t NOTE_ATTR = 0x0E;   // yellow on black

static bool shown;

void console_note_show(void)
{
    if (shown) return;
    shown = true;
    const char *note = log_open_failure();
    if (!note) return;
    od_flush_output();   // the program's screen first, the note over it
    terminal_show_note(NOTE_ROW, note, NOTE_ATTR);
}
