// The protected-user list NOEDIT.TXT: one name per line; a user whose name
// equals a line (ASCII letters folded) cannot be changed.  A list that reads
// both as GB2312 and as UTF-8 is asked in both readings, so that a name
// saved in UTF-8 keeps its protection when its bytes also pair into GB2312;
// a list that could not be read protects everyone.
#include "users/noedit.h"

#include "users/search.h"

#include <cstring>

FILE *nfp;
FILE *nfp_other;
int No_Edit_All;

constexpr int LINE_SIZE = 80;        // 79 bytes of a line and its end byte
constexpr int NAME_COPY_SIZE = 40;   // the name looked up, folded
constexpr int CTRL_Z = 26;
constexpr char END_OF_FILE_BYTE = (char)255;

// Ctrl-Z ends a text file as its physical end would: the stream is moved to
// its end and read once there, so that its end-of-file indicator is set.
static void end_at_ctrl_z(FILE *f)
{
    fseek(f, 0, SEEK_END);
    (void)getc(f);
}

// Reads the next byte of a text line: carriage returns are dropped and
// Ctrl-Z counts as the end of the file.  Returns EOF at the end.
static int next_text_byte(FILE *f)
{
    for (;;) {
        int c = getc(f);
        if (c == '\r') continue;
        if (c == CTRL_Z) {
            end_at_ctrl_z(f);
            return EOF;
        }
        return c;
    }
}

int Read_A_Line(FILE *f, char *Line)
{
    if (feof(f)) return -1;
    int stored = 0;
    for (;;) {
        int c = next_text_byte(f);
        if (stored == LINE_SIZE - 1 && c != '\n' && c != EOF) {
            // Longer than the buffer: no name is that long, so the rest of
            // the line is passed over and the line reported as none.
            while (c != '\n' && c != EOF) c = next_text_byte(f);
            return 0;
        }
        if (c == EOF) {
            Line[stored++] = END_OF_FILE_BYTE;
            return stored;
        }
        Line[stored++] = (char)c;
        if (c == '\n') return stored;
    }
}

// 1 when a line of the stream f equals the folded name temp_id.
static int List_Holds(FILE *f, const char *temp_id)
{
    char Line[LINE_SIZE];
    if (!f) return 0;
    rewind(f);
    for (;;) {
        int n = Read_A_Line(f, Line);
        if (n < 0) return 0;
        if (n > 0) {
            Line[n - 1] = 0;
            Fold_Ascii(Line);
            if (strcmp(Line, temp_id) == 0) return 1;
        }
        if (feof(f)) return 0;
    }
}

int Find_NO_Edit(const char *id)
{
    if (No_Edit_All) return 1;
    char temp_id[NAME_COPY_SIZE];
    size_t length = strnlen(id, sizeof temp_id - 1);
    memcpy(temp_id, id, length);
    temp_id[length] = 0;
    Fold_Ascii(temp_id);
    return List_Holds(nfp, temp_id) || List_Holds(nfp_other, temp_id);
}
