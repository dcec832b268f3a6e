// The watch while output waits: a write to a caller who takes nothing runs
// the kit's watch between its waits (the line's hook, set at start), so
// that the time limit, inactivity, the carrier and the signals the kernel
// acts on still end the call.
#include "kit/call/kernel.h"

#include "kit/call/end_call.h"

bool output_wait_watch(void)
{
    static bool inside;
    if (inside || !od_kit_active() || od_kit_ending()) return false;
    inside = true;
    od_kernel();   // may end the call; the process then ends in there
    inside = false;
    return true;
}
