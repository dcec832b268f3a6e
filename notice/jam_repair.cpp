// Repairs of a JAM base; see jam_repair.h.
#include "notice/jam_repair.h"

#include "notice/file_block.h"

#include <unistd.h>

Jam_Status Jam_Set_Active(JamBase *base, uint32_t active)
{
    if (!base->locked) return JAM_LOCK_NOT_HAD;
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    // Adding one to UINT32_MAX would wrap to 0.
    if (base->mod_counter == UINT32_MAX) return JAM_BASE_DAMAGED;
    // One write covers both counters, which works because ActiveMsgs directly follows ModCounter
    // in the JAM base header.
    const uint32_t counters[2] = {base->mod_counter + 1, active};
    if (!write_at(base->jhr_fd, JAM_BASE_MOD_COUNTER, counters, sizeof counters) ||
        Jam_Sync(base->jhr_fd) != 0)
        return JAM_WRITE_FAILED;
    // The handle takes the new values only once they are synced; after a failure it keeps the old
    // ones.
    base->mod_counter = counters[0];
    base->active_msgs = counters[1];
    return JAM_OK;
}

Jam_Status Jam_Cut_Back(JamBase *base, const JamLengths &to)
{
    if (!base->locked) return JAM_LOCK_NOT_HAD;
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    // The index comes first in all three arrays, so it is shortened before the headers and texts
    // its records lead to.
    const int fds[] = {base->jdx_fd, base->jhr_fd, base->jdt_fd};
    const int64_t now[] = {base->length.jdx, base->length.jhr, base->length.jdt};
    const int64_t lengths[] = {to.jdx, to.jhr, to.jdt};
    for (int i = 0; i < 3; i++)
        if (lengths[i] < 0 || lengths[i] > now[i] || lengths[i] < (i == 1 ? JAM_BASE_HEADER_SIZE : 0))
            return JAM_BASE_DAMAGED;
    Jam_Status status = JAM_OK;
    for (int i = 0; i < 3; i++) {
        if (lengths[i] == now[i]) continue;
        // A failure is remembered but the remaining files are still cut.
        if (ftruncate(fds[i], (off_t)lengths[i]) != 0 || Jam_Sync(fds[i]) != 0) status = JAM_WRITE_FAILED;
    }
    // Measured again even after a failure, since some files may already be shorter than
    // base->length says.
    Jam_Measure(base);
    return status;
}
