// The watch while output waits: a write to a caller who takes nothing runs
// the kit's watch between its waits, so that the time limit, inactivity,
// the carrier and the signals the kernel acts on still end the call.
#include "kit/line/line.h"

#include "kit/call/end_call.h"
#include "kit/call/kernel.h"

bool line_watch_while_waiting(void)
{
    static bool inside;
    if (inside || !od_kit_active() || od_kit_ending()) return false;
    inside = true;
    od_kernel();   // may end the call; the process then ends in there
    inside = false;
    return true;
}
