// The command loop: waits for one input event at a time and acts on it.
// Cursor keys move the selection bar and turn pages (PgUp and PgDn as Left
// and Right, Home and End to the first and the last page); Enter and a
// successful search hand the chosen record to the level change flow; H
// shows the level history of the user under the bar; ESC returns.
#include "shell/command_loop.h"

#include "kit/odkit.h"
#include "notice/level_change.h"
#include "shell/history_window.h"
#include "shell/main_screen.h"
#include "users/page_table.h"
#include "users/search.h"

char temp_s[SEARCH_TEXT_SIZE];
int32_t Offset = -1;

constexpr char KEY_ENTER = 13;
constexpr char KEY_STAR = '*';
constexpr char KEY_ESC = 27;
constexpr uint32_t PAUSE_MS = 2000;

static const char Search_Prompt[] = "请输入要找用户ID:";
static const char Not_Found_Text[] = "< 找 不 到 >";
static const char Search_Field[] = "????????????????????";   // 20 positions
static_assert(sizeof Search_Prompt - 1 == 17, "the prompt's wipe covers 17 columns");
static_assert(sizeof Search_Field - 1 == 20);

/* ==== Cursor keys ==== */

// Draws a page just loaded, with the selection bar on its first row.
static void show_page(void)
{
    Out_All_Disp();
    Out_Hot();
}

static void on_extended_key(uint8_t key)
{
    switch (key) {
    case OD_KEY_UP:
        if (Cur_NO > 0) {
            Out_Mon();
            Cur_NO--;
            Out_Hot();
        }
        break;
    case OD_KEY_DOWN:
        if (Cur_NO < All_Row - 1 && !Is_End_Marker(Cur_NO + 1)) {
            Out_Mon();
            Cur_NO++;
            Out_Hot();
        }
        break;
    case OD_KEY_LEFT:
    case OD_KEY_PGUP:
        if (Pront_P() == 1) show_page();
        break;
    case OD_KEY_RIGHT:
    case OD_KEY_PGDN:
        if (Next_P() == 1) show_page();
        break;
    case OD_KEY_HOME:
        if (First_P() == 1) show_page();
        break;
    case OD_KEY_END:
        if (Last_P() == 1) show_page();
        break;
    default:
        break;
    }
}

/* ==== Enter and "*" ==== */

// What follows every level change and failed search: the side panel is
// blanked and the keys typed meanwhile are dropped.
static void end_step(void)
{
    Clear_Side_Panel();
    od_clear_keybuffer();
}

// "< 找 不 到 >" on row 8 for two seconds, then the side panel is cleared and
// the keys typed meanwhile are dropped, as the level change flow ends.
static void show_not_found(void)
{
    od_set_color(14, 0);
    od_set_cursor(8, Disp_Col2);
    od_disp_str(Not_Found_Text);
    od_sleep(PAUSE_MS);
    od_clear_keybuffer();
    end_step();
}

static void change_selected_user(void)
{
    Clear_Side_Panel();
    Out_User_Record();
    // The file may have become shorter than the page on screen: a row with
    // no record behind it is reported like a failed search, and the flow,
    // which would write the record back, is not run.
    if (!Selected_User_Exists()) {
        show_not_found();
        return;
    }
    Change_User_Level(false, Selected_User_Pos());
    end_step();
}

static void find_and_change_user(void)
{
    od_set_cursor(5, Disp_Col2);
    od_disp_str(Search_Prompt);
    temp_s[0] = 0;
    uint16_t choice = od_edit_str(temp_s, Search_Field, 6, Disp_Col2, 27, 26, (char)176,
                                  EDIT_FLAG_EDIT_STRING | EDIT_FLAG_ALLOW_CANCEL);
    if (choice != EDIT_RETURN_ACCEPT) {
        od_set_color(15, 0);
        od_set_cursor(5, Disp_Col2);
        od_disp_str("                 ");
        od_set_cursor(6, Disp_Col2);
        od_disp_str("                     ");
        return;
    }
    Offset = Fild_User_atall(temp_s);
    if (Offset < 0) {
        show_not_found();
        return;
    }
    Change_User_Level(true, Offset);
    end_step();
}

/* ==== The loop ==== */

void Command_Loop(void)
{
    tODInputEvent InputEvent;
    for (;;) {
        if (!od_get_input(&InputEvent, OD_NO_TIMEOUT, GETIN_RAWCTRL)) continue;
        if (InputEvent.EventType == EVENT_EXTENDED_KEY) {
            on_extended_key((uint8_t)InputEvent.chKeyPress);
        } else if (InputEvent.EventType == EVENT_CHARACTER) {
            if (InputEvent.chKeyPress == KEY_ENTER) change_selected_user();
            else if (InputEvent.chKeyPress == KEY_STAR) find_and_change_user();
            else if (InputEvent.chKeyPress == 'H' || InputEvent.chKeyPress == 'h')
                Show_Level_History();
            else if (InputEvent.chKeyPress == KEY_ESC) return;
        }
    }
}
