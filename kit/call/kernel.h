// The kit's kernel: one look at both sides of the call.  It polls the local
// terminal, the caller's line and the board's hang-up signal once, waiting
// up to the time it is given, reads the bytes that came and reports what it
// saw: key bytes from either side, the caller's hang-up, the signal, or
// nothing.  It acts on none of it and calls nothing of the call's floor;
// the call's loop (call_loop.cpp) does.
#pragma once

#include <cstddef>

constexpr size_t KERNEL_READ_CHUNK = 512;
// Chunks taken from the line in one look: enough for a burst of typing,
// bounded so that a flood cannot keep the loop from its other work.
constexpr size_t KERNEL_LINE_CHUNKS = 8;

struct KernelReport {
    unsigned char local[KERNEL_READ_CHUNK];   // bytes from the local terminal
    size_t local_length;
    unsigned char remote[KERNEL_READ_CHUNK * KERNEL_LINE_CHUNKS];   // from the caller
    size_t remote_length;
    bool hung_up;   // the caller's line is gone: carrier lost
    bool signal;    // the board's hang-up signal has come
};

// Polls once, waiting up to wait_ms for something to come (0: a look
// without waiting; -1: no limit), and fills report with what came.
void kernel_poll(int wait_ms, KernelReport *report);
// Forgets the descriptors that reported their end (a new call).
void kernel_reset(void);
