// The board's files for a program that starts no call (the sysop's own
// tools): the configuration read and settled as od_init does it, the log
// opened as it opens it, and the move to the door directory, with no line,
// no screen and no drop file.  The steps are the kit's own; only the order
// of the call's start is left out.
#include "kit/board/config_file.h"
#include "kit/board/kit_config.h"
#include "kit/board/logfile.h"
#include "kit/odkit.h"

int od_board_read_config(void)
{
    log_fill_tables();
    kit_config_begin();
    const int status = od_control.od_config_file ? config_file_load() : OD_CONFIG_ABSENT;
    kit_config_end();
    kit_config_settle_node();
    kit_config_defaults();
    return status;
}

bool od_board_enter_door_dir(void)
{
    return kit_config_apply_held_back();
}

bool od_log_start(void)
{
    log_open();
    return od_control.od_logfile_disable || log_open_failure() == nullptr;
}

const char *od_log_failure(void) { return log_open_failure(); }
