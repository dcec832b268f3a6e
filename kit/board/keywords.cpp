// The kit's 49 configuration keywords: the table of names (compared without
// regard to case), the value rules, and what each keyword does; beside
// them the two of the line and the console.  Settings
// that wait for the door information file go to kit_settings; the rest take
// effect in od_control at once.
#include "kit/board/number_text.h"
#include "kit/board/charset_keywords.h"
#include "kit/board/custom_file.h"
#include "kit/board/kit_values.h"
#include "kit/board/paging_hours.h"
#include "kit/odkit.h"

#include <cstring>
#include <strings.h>

// Positions in the keyword table.
enum Keyword {
    // The order is shared with keyword_names, entry for entry, and with the od_cfg_text overrides.
    // The seven paging days must stay consecutive from Sunday, because their offset from KW_SUNDAY
    // is used as the day number. KW_COUNT stays last, as it sizes the table.
    KW_NODE, KW_BBSDIR, KW_DOORDIR, KW_LOGFILENAME, KW_DISABLELOGGING,
    KW_SUNDAY, KW_MONDAY, KW_TUESDAY, KW_WEDNESDAY, KW_THURSDAY, KW_FRIDAY,
    KW_SATURDAY, KW_MAXIMUMDOORTIME, KW_SYSOPNAME, KW_SYSTEMNAME,
    KW_SWAPPINGDISABLE, KW_SWAPPINGDIR, KW_SWAPPINGNOEMS, KW_LOCKEDBPS,
    KW_SERIALPORT, KW_CUSTOMFILENAME, KW_CUSTOMFILELINE, KW_INACTIVITYTIMEOUT,
    KW_PAGEDURATION, KW_CHATUSERCOLOUR, KW_CHATSYSOPCOLOUR,
    KW_FILELISTTITLECOLOUR, KW_FILELISTNAMECOLOUR, KW_FILELISTSIZECOLOUR,
    KW_FILELISTDESCRIPTIONCOLOUR, KW_FILELISTOFFLINECOLOUR, KW_PERSONALITY,
    KW_NOFOSSIL, KW_PORTADDRESS, KW_PORTIRQ, KW_RECEIVEBUFFER,
    KW_TRANSMITBUFFER, KW_PAGEPROMPTCOLOUR, KW_LOCALMODE,
    KW_POPUPMENUTITLECOLOUR, KW_POPUPMENUBORDERCOLOUR, KW_POPUPMENUTEXTCOLOUR,
    KW_POPUPMENUKEYCOLOUR, KW_POPUPMENUHIGHLIGHTCOLOUR,
    KW_POPUPMENUHIGHKEYCOLOUR, KW_NOFIFO, KW_FIFOTRIGGERSIZE, KW_DISABLEDTR,
    KW_NODTRDISABLE, KW_COUNT
};

// Each name stands at the position of its KW_ value. Two names swapped here would still compile,
// but each would then set the other's field.
static const char *const keyword_names[KW_COUNT] = {
    "Node", "BBSDir", "DoorDir", "LogFileName", "DisableLogging",
    "SundayPagingHours", "MondayPagingHours", "TuesdayPagingHours",
    "WednesdayPagingHours", "ThursdayPagingHours", "FridayPagingHours",
    "SaturdayPagingHours", "MaximumDoorTime", "SysopName", "SystemName",
    "SwappingDisable", "SwappingDir", "SwappingNoEMS", "LockedBPS",
    "SerialPort", "CustomFileName", "CustomFileLine", "InactivityTimeout",
    "PageDuration", "ChatUserColour", "ChatSysopColour",
    "FileListTitleColour", "FileListNameColour", "FileListSizeColour",
    "FileListDescriptionColour", "FileListOfflineColour", "Personality",
    "NoFossil", "PortAddress", "PortIRQ", "ReceiveBuffer",
    "TransmitBuffer", "PagePromptColour", "LocalMode",
    "PopupMenuTitleColour", "PopupMenuBorderColour", "PopupMenuTextColour",
    "PopupMenuKeyColour", "PopupMenuHighlightColour",
    "PopupMenuHighKeyColour", "NoFIFO", "FIFOTriggerSize", "DisableDTR",
    "NoDTRDisable",
};
static_assert(sizeof keyword_names / sizeof keyword_names[0] ==
              sizeof od_control.od_cfg_text / sizeof od_control.od_cfg_text[0]);

// Gives the built-in names in table order, without the program's od_cfg_text replacements. The
// table is static and has no null at its end.
const char *const *kit_keyword_names(void) { return keyword_names; }

// Capacities of the text and path fields, NUL included.
constexpr size_t INFO_PATH_SIZE = sizeof od_control.info_path;
constexpr size_t LOGFILE_NAME_SIZE = sizeof od_control.od_logfile_name;
constexpr size_t SWAPPING_PATH_SIZE = sizeof od_control.od_swapping_path;
constexpr size_t DISABLE_DTR_SIZE = sizeof od_control.od_disable_dtr;

/* DoorDir loses one trailing backslash, except for a drive's root ("C:\")
 * or a lone "\". */
static void store_door_dir(const char *value)
{
    char *dir = kit_settings.door_dir;
    size_t len = strlen(value);
    // For "C:\" the length is 3, the last character is a backslash and the one before it a colon,
    // so it is kept whole. "C:\DOORS\" has an "S" there and is stored as "C:\DOORS".
    bool root = (len == 1 && value[0] == '\\') ||
                (len >= 2 && value[len - 1] == '\\' && value[len - 2] == ':');
    // The length test keeps an empty value from reading the byte before the string.
    if (len > 0 && value[len - 1] == '\\' && !root) len--;
    // An overlong path is cut to leave room for the NUL written below.
    if (len > KIT_PATH_SIZE - 1) len = KIT_PATH_SIZE - 1;
    memcpy(dir, value, len);
    dir[len] = '\0';
    // Set for an empty value too, so an empty DoorDir still counts as given.
    kit_settings.door_dir_given = true;
}

/* The od_control field of a colour keyword, or null. */
static uint8_t *colour_field(int keyword)
{
    // The 14 colour keywords differ only in their target field, so kit_config_keyword sets them
    // all through this pointer. The null from the default case tells it that the keyword is no
    // colour and must go on to the other tests.
    switch (keyword) {
    case KW_CHATUSERCOLOUR: return &od_control.od_chat_color2;
    // The numbers run against the keyword order: the user's colour is od_chat_color2, the sysop's
    // od_chat_color1.
    case KW_CHATSYSOPCOLOUR: return &od_control.od_chat_color1;
    case KW_FILELISTTITLECOLOUR: return &od_control.od_list_title_col;
    case KW_FILELISTNAMECOLOUR: return &od_control.od_list_name_col;
    case KW_FILELISTSIZECOLOUR: return &od_control.od_list_size_col;
    case KW_FILELISTDESCRIPTIONCOLOUR: return &od_control.od_list_comment_col;
    case KW_FILELISTOFFLINECOLOUR: return &od_control.od_list_offline_col;
    case KW_PAGEPROMPTCOLOUR: return &od_control.od_continue_col;
    case KW_POPUPMENUTITLECOLOUR: return &od_control.od_menu_title_col;
    case KW_POPUPMENUBORDERCOLOUR: return &od_control.od_menu_border_col;
    case KW_POPUPMENUTEXTCOLOUR: return &od_control.od_menu_text_col;
    case KW_POPUPMENUKEYCOLOUR: return &od_control.od_menu_key_col;
    case KW_POPUPMENUHIGHLIGHTCOLOUR: return &od_control.od_menu_highlight_col;
    case KW_POPUPMENUHIGHKEYCOLOUR: return &od_control.od_menu_highkey_col;
    default: return nullptr;
    }
}

/* Position of the keyword in the table, or -1. */
static int find_keyword(const char *keyword)
{
    for (int i = 0; i < KW_COUNT; i++) {
        // A name the program put in od_cfg_text replaces the built-in one, which then no longer
        // matches at this position. The array is read on every call, so a later change takes
        // effect at once. If two positions carry the same name, the first wins.
        const char *name = od_control.od_cfg_text[i] ? od_control.od_cfg_text[i]
                                                     : keyword_names[i];
        if (strcasecmp(keyword, name) == 0) return i;
    }
    return -1;
}

/* The two keywords of the line and the console beside the 49, each with a
 * yes/no word that leaves the safe side only when it says yes:
 * SysopConsole (the terminal on standard input is the sysop's own) and
 * NoCarrierDetect (the serial line has no DCD to watch, a null-modem cable
 * without it).  True when keyword is one of them. */
static bool line_keyword(const char *keyword, const char *value)
{
    if (strcasecmp(keyword, "SysopConsole") == 0) {
        kit_settings.sysop_console = kit_value_yes(value ? value : "");
        return true;
    }
    if (strcasecmp(keyword, "NoCarrierDetect") == 0) {
        kit_settings.no_carrier_detect = kit_value_yes(value ? value : "");
        return true;
    }
    return false;
}

bool kit_config_keyword(const char *keyword, const char *value)
{
    if (!keyword) return false;
    if (charset_keyword(keyword, value) || line_keyword(keyword, value)) return true;
    int kw = find_keyword(keyword);
    if (kw < 0) return false;
    if (!value) value = "";

    if (uint8_t *field = colour_field(kw)) {
        *field = od_color_config(value);
        return true;
    }
    if (kw >= KW_SUNDAY && kw <= KW_SATURDAY) {
        paging_hours_keyword(kw - KW_SUNDAY, value);
        return true;
    }

    switch (kw) {
    case KW_NODE:
        kit_settings.node = clamp_to<int16_t>(kit_value_number(value));
        kit_settings.node_given = true;
        break;
    case KW_BBSDIR:
        kit_copy(od_control.info_path, INFO_PATH_SIZE, value);
        break;
    case KW_DOORDIR:
        store_door_dir(value);
        break;
    case KW_LOGFILENAME:
        kit_copy(od_control.od_logfile_name, LOGFILE_NAME_SIZE, value);
        break;
    case KW_DISABLELOGGING:
        od_control.od_logfile_disable = true;
        break;
    case KW_MAXIMUMDOORTIME:
        od_control.od_maxtime = clamp_to<int16_t>(kit_value_number(value));
        break;
    case KW_SYSOPNAME:
        kit_copy(kit_settings.sysop_name, KIT_NAME_SIZE, value);
        kit_settings.sysop_given = true;
        break;
    case KW_SYSTEMNAME:
        kit_copy(kit_settings.system_name, KIT_NAME_SIZE, value);
        kit_settings.system_given = true;
        break;
    case KW_SWAPPINGDISABLE:
        od_control.od_swapping_disable = true;
        break;
    case KW_SWAPPINGDIR:
        kit_copy(od_control.od_swapping_path, SWAPPING_PATH_SIZE, value);
        break;
    case KW_SWAPPINGNOEMS:
        od_control.od_swapping_noems = true;
        break;
    case KW_LOCKEDBPS:
        kit_settings.locked_bps = kit_value_number(value);
        break;
    case KW_SERIALPORT:
        kit_settings.forced_port = clamp_to<int16_t>(kit_value_number(value));
        kit_settings.port_forced = true;
        break;
    case KW_CUSTOMFILENAME:
        custom_file_open(value);
        break;
    case KW_CUSTOMFILELINE:
        custom_file_line(value);
        break;
    case KW_INACTIVITYTIMEOUT:
        // Read as a 16-bit signed number: 32768 and more count as negative,
        // which leaves the default limit.
        kit_settings.inactivity = kit_value_number(value) > INT16_MAX
                                      ? 0 : static_cast<int16_t>(kit_value_number(value));
        kit_settings.inactivity_given = true;
        break;
    case KW_PAGEDURATION:
        kit_settings.page_len = clamp_to<uint8_t>(kit_value_number(value));
        kit_settings.page_len_given = true;
        break;
    case KW_PERSONALITY:
        kit_copy(kit_settings.personality, KIT_PERSONALITY_SIZE, value);
        break;
    case KW_NOFOSSIL:
        od_control.od_no_fossil = true;
        break;
    case KW_PORTADDRESS: {
        uint16_t address;
        if (kit_value_hex(value, &address)) od_control.od_com_address = address;
        break;
    }
    case KW_PORTIRQ: {
        // Only lines 1 to 14 exist; any other value leaves the setting alone.
        uint8_t irq = clamp_to<uint8_t>(kit_value_number(value));
        if (irq >= 1 && irq <= 14) od_control.od_com_irq = irq;
        break;
    }
    case KW_RECEIVEBUFFER:
        od_control.od_com_rx_buf = clamp_to<uint16_t>(kit_value_number(value));
        break;
    case KW_TRANSMITBUFFER:
        od_control.od_com_tx_buf = clamp_to<uint16_t>(kit_value_number(value));
        break;
    case KW_LOCALMODE:
        od_control.od_force_local = true;
        break;
    case KW_NOFIFO:
        od_control.od_com_no_fifo = true;
        break;
    case KW_FIFOTRIGGERSIZE:
        od_control.od_com_fifo_trigger = clamp_to<uint8_t>(kit_value_number(value));
        break;
    case KW_DISABLEDTR:
        kit_copy(od_control.od_disable_dtr, DISABLE_DTR_SIZE, value);
        break;
    case KW_NODTRDISABLE:
        break;
    }
    return true;
}
