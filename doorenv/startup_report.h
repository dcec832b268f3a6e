// Start-up failure reports: printed on standard output before the kit has
// taken over the screen, then the process ends.
#pragma once

// Prints "<od_prog_name>: <message>\n", then the -HELP line when the command
// line was parsed, and ends the process with od_control.od_errorlevel[1].
[[noreturn]] void startup_fail(const char *message);
