// The local console's start-up notes; see console_note.h.
#include "kit/call/console_note.h"

#include "kit/board/logfile.h"
#include "kit/board/startup_report.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/terminal.h"

#include <cstdio>

constexpr int NOTE_ROW = 23;
constexpr int NOTES_MAX = 4;
constexpr uint8_t NOTE_ATTR = 0x0E;   // yellow on black

static char notes[NOTES_MAX][LOG_FAILURE_NOTE_SIZE];
static int note_count;
static int notes_shown;
static bool log_note_taken;

static void add_note(const char *text)
{
    if (note_count < NOTES_MAX) snprintf(notes[note_count++], sizeof notes[0], "%s", text);
}

// The log's own failure, known once od_init has run, is the first note.
static void take_log_note(void)
{
    if (log_note_taken) return;
    log_note_taken = true;
    if (const char *note = log_open_failure()) add_note(note);
}

void od_startup_note(const char *text)
{
    if (!text || !text[0]) return;
    od_log_write(text);
    startup_note(text);
    take_log_note();
    add_note(text);
}

void console_note_show(void)
{
    take_log_note();
    if (notes_shown == note_count) return;
    od_flush_output();   // the program's screen first, the notes over it
    for (; notes_shown < note_count; notes_shown++)
        terminal_show_note(NOTE_ROW - notes_shown, notes[notes_shown], NOTE_ATTR);
}
