// Start-up failure reports on standard output.
#include "doorenv/startup_report.h"

#include "doorenv/cmdline.h"
#include "doorkit/odkit.h"

#include <cstdio>
#include <cstdlib>

// Ends a failed start through exit, so control never comes back to the caller; od_control must
// already hold the program name and errorlevel.
void startup_fail(const char *message)
{
    printf("%s: %s\n", od_control.od_prog_name, message);
    if (cmdline_state.parsed)
        printf("Use the -HELP command line option for help, or -LOCAL for local mode.\n");
    fflush(stdout);
    exit(od_control.od_errorlevel[1]);
}
