// The kit's configuration over the start of the call: the moments at which
// the state the keywords leave (kit_settings) takes effect — before
// the file (forced rate and port), after it (custom file rules), the node
// number, the start-up defaults, the line overrides, and last the held-back
// settings with the move to the door directory.
#include "kit/board/kit_config.h"
#include "kit/board/colour_config.h"
#include "kit/board/custom_file.h"
#include "kit/board/keywords.h"
#include "kit/board/kit_values.h"
#include "kit/board/cmdline.h"
#include "kit/board/dos_path.h"
#include "kit/line/clock.h"
#include "kit/board/number_text.h"
#include "kit/odkit.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

static const char *const personalities[] = {
    "STANDARD", "REMOTEACCESS", "WILDCAT", "PCBOARD",
};

/* Fills the entries of a word table in od_control that the program left
 * empty. */
static void fill_table(const char **table, const char *const *names, int count)
{
    for (int i = 0; i < count; i++)
        if (!table[i]) table[i] = names[i];
}

void kit_config_begin(void)
{
    kit_settings = KitSettings{};
    fill_table(od_control.od_cfg_text, kit_keyword_names(), 49);
    fill_table(od_control.od_cfg_lines, kit_custom_line_names(), 25);
    fill_table(od_control.od_color_names, kit_colour_words(), 12);

    time_t now = clock_wall();
    struct tm local;
    kit_settings.weekday = localtime_r(&now, &local) ? local.tm_wday : 0;

    // A non-zero -B rate and -P port are locked now; LockedBPS and SerialPort
    // lines read later replace them.
    if (cmdline_state.rate_given && od_control.baud != 0)
        kit_settings.locked_bps = od_control.baud;
    if (cmdline_state.port_given && od_control.port != 0) {
        kit_settings.forced_port = od_control.port;
        kit_settings.port_forced = true;
    }
}

void kit_config_end(void)
{
    custom_file_close();
    if (!kit_settings.custom_opened) return;
    if (od_control.user_timelimit == 0) od_control.user_timelimit = 60;
    if (od_control.port == -1) od_control.baud = 0;
}

bool kit_config_custom_file(void) { return kit_settings.custom_opened; }

void kit_config_settle_node(void)
{
    const char *task = getenv("TASK");
    if (task) {
        od_control.od_node = clamp_to<int16_t>(number_decimal(task));
    } else if (kit_settings.node_given) {
        od_control.od_node = kit_settings.node;
    } else if (od_control.od_node == 0) {
        od_control.od_node = 1;
    }
}

static void default_colour(uint8_t *field, uint8_t colour)
{
    if (*field == 0) *field = colour;
}

void kit_config_defaults(void)
{
    od_control.od_pagestartmin = 480;
    od_control.od_pageendmin = 1320;
    if (od_control.od_inactivity == 0) od_control.od_inactivity = 200;
    if (od_control.od_page_len == 0) od_control.od_page_len = 15;
    if (od_control.od_logfile_name[0] == '\0')
        kit_copy(od_control.od_logfile_name, sizeof od_control.od_logfile_name,
                 "DOOR.LOG");

    if (od_control.od_com_rx_buf == 0) od_control.od_com_rx_buf = 256;
    if (od_control.od_com_tx_buf == 0) od_control.od_com_tx_buf = 3072;
    uint8_t trigger = od_control.od_com_fifo_trigger;
    if (trigger != 1 && trigger != 4 && trigger != 8 && trigger != 14)
        od_control.od_com_fifo_trigger = 4;
    // An interrupt line outside 1 to 14 (from -IRQ) leaves the driver's own.
    if (od_control.od_com_irq > 14) od_control.od_com_irq = 0;

    default_colour(&od_control.od_chat_color1, 0x0C);
    default_colour(&od_control.od_chat_color2, 0x0F);
    default_colour(&od_control.od_continue_col, 0x0F);
    default_colour(&od_control.od_list_title_col, 0x0F);
    default_colour(&od_control.od_list_name_col, 0x0E);
    default_colour(&od_control.od_list_size_col, 0x0D);
    default_colour(&od_control.od_list_comment_col, 0x03);
    default_colour(&od_control.od_list_offline_col, 0x0C);
    default_colour(&od_control.od_menu_title_col, 0x74);
    default_colour(&od_control.od_menu_border_col, 0x70);
    default_colour(&od_control.od_menu_text_col, 0x70);
    default_colour(&od_control.od_menu_key_col, 0x7F);
    default_colour(&od_control.od_menu_highlight_col, 0x07);
    default_colour(&od_control.od_menu_highkey_col, 0x0F);
}

uint8_t kit_config_fifo_control(void)
{
    if (od_control.od_com_no_fifo) return 0;
    switch (od_control.od_com_fifo_trigger) {
    case 1: return 0x01;
    case 8: return 0x81;
    case 14: return 0xC1;
    default: return 0x41;
    }
}

void kit_config_apply_line_overrides(void)
{
    if (od_control.baud == 0) return;   // a local call keeps no line
    // 0 cannot be a rate and 1 is the board's way of saying "not locked".
    if (kit_settings.locked_bps > 1) od_control.baud = kit_settings.locked_bps;
    if (kit_settings.port_forced) od_control.port = kit_settings.forced_port;
}

/* Moves to the door directory, remembering where the door was started.
 * A directory that cannot be entered leaves the door where it is (false). */
static bool enter_door_dir(void)
{
    char native[KIT_START_DIR_SIZE];
    if (!dos_path(kit_settings.door_dir, native, sizeof native)) return false;
    if (native[0] == '\0') return true;   // a drive letter alone: stay here
    if (!getcwd(kit_settings.start_dir, sizeof kit_settings.start_dir)) return false;
    kit_settings.start_dir_saved = true;
    if (chdir(native) != 0) kit_settings.start_dir_saved = false;
    return kit_settings.start_dir_saved;
}

bool kit_config_apply_held_back(void)
{
    if (kit_settings.paging_given) {
        od_control.od_pagestartmin = kit_settings.page_start;
        od_control.od_pageendmin = kit_settings.page_end;
    }
    // 0, and values of 32768 or more (negative in 16 bits), keep the default.
    if (kit_settings.inactivity_given && kit_settings.inactivity > 0)
        od_control.od_inactivity = static_cast<uint16_t>(kit_settings.inactivity);
    if (kit_settings.sysop_given)
        kit_copy(od_control.sysop_name, sizeof od_control.sysop_name,
                 kit_settings.sysop_name);
    if (kit_settings.system_given)
        kit_copy(od_control.system_name, sizeof od_control.system_name,
                 kit_settings.system_name);
    if (kit_settings.page_len_given) od_control.od_page_len = kit_settings.page_len;
    return !kit_settings.door_dir_given || enter_door_dir();
}

const char *kit_config_sysop_name(void)
{
    return kit_settings.sysop_given ? kit_settings.sysop_name : nullptr;
}

const char *kit_config_system_name(void)
{
    return kit_settings.system_given ? kit_settings.system_name : nullptr;
}

bool kit_config_sysop_console(void) { return kit_settings.sysop_console || cmdline_state.sysop_console; }

bool kit_config_carrier_detect(void) { return !kit_settings.no_carrier_detect; }

const char *kit_config_personality(void)
{
    if (od_control.od_mps) {
        for (const char *name : personalities)
            if (strcasecmp(kit_settings.personality, name) == 0) return name;
    }
    return personalities[0];
}
