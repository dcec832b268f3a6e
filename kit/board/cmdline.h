// What the command-line parser leaves for od_init beyond od_control.
#pragma once

#include <cstdint>

struct CmdLineState {
    bool parsed;          // od_parse_cmd_line ran: reports end with the -HELP line
    bool rate_given;      // -B seen (the rate mark)
    bool port_given;      // -P seen (the port mark)
    int16_t node;         // -N value, 0 when not given
    bool sysop_console;   // -SYSOPCONSOLE: standard input is the sysop's terminal
};

extern CmdLineState cmdline_state;

// For a numeric option (-B, -P, -N, -MAXTIME, -ADDRESS, -IRQ, -TIMELEFT,
// -SECURITY, -HANDLE, in any spelling), whether value is a number in its
// range, as od_parse_cmd_line takes it; any other option takes any value.
// A value that od_parse_cmd_line refuses ends the program with
// "Bad value for option <option>: <value> (<range>)" and errorlevel 1.
bool cmdline_value_fits(const char *option, const char *value);
