// STUB: minimal command line (-USERNAME, -L, -B, -P).
#include "doorenv/cmdline.h"
#include "doorkit/odkit.h"
#include <cstdlib>
#include <cstring>
#include <strings.h>
// Turns the arguments into od_control settings and marks in cmdline_state, which
// dropfile_start_call reads afterwards to choose between a local call and the given line.
CmdLineState cmdline_state;
void od_parse_cmd_line(int argc, char *argv[])
{
    cmdline_state.parsed = true;
    od_control.user_ansi = true;
    od_control.user_timelimit = 60;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] != '-' && a[0] != '/') continue;
        a++;
        if (!strcasecmp(a, "L") || !strcasecmp(a, "LOCAL")) od_control.od_force_local = true;
        else if ((!strcasecmp(a, "B") || !strcasecmp(a, "BPS")) && i + 1 < argc) { od_control.baud = atol(argv[++i]); cmdline_state.rate_given = true; }
        else if ((!strcasecmp(a, "P") || !strcasecmp(a, "PORT")) && i + 1 < argc) { od_control.port = atoi(argv[++i]); cmdline_state.port_given = true; }
        else if (!strcasecmp(a, "USERNAME") && i + 1 < argc) {
            od_control.user_name[0] = 0;
            // Takes words up to the next one starting with '-', so -USERNAME JOHN DOE -L stores
            // "JOHN DOE" and leaves -L to the outer loop.
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                // The limit shrinks as the name grows, so it ends at 35 characters, plus the zero
                // that strncat adds.
                if (od_control.user_name[0]) strncat(od_control.user_name, " ", 35 - strlen(od_control.user_name));
                strncat(od_control.user_name, argv[++i], 35 - strlen(od_control.user_name));
            }
        }
    }
}
