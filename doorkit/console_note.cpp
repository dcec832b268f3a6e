// The local console's start-up note; see console_note.h.
#include "doorkit/console_note.h"

#include "doorenv/logfile.h"
#include "doorkit/output.h"
#include "doorkit/terminal.h"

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
