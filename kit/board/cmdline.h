// What the command-line parser leaves for od_init beyond od_control.
#pragma once

#include <cstdint>

struct CmdLineState {
    bool parsed;          // od_parse_cmd_line ran: reports end with the -HELP line
    bool rate_given;      // -B seen (the rate mark)
    bool port_given;      // -P seen (the port mark)
    int16_t node;         // -N value, 0 when not given
};

extern CmdLineState cmdline_state;
