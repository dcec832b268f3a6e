// The input queue: a fixed ring of key events shared by the local and the
// remote side.  The decoder adds to it; the call's filter (set at start)
// sees every key first and keeps the sysop's own keys from the door.
#pragma once

#include "kit/odkit.h"

#include <cstddef>

constexpr size_t INPUT_QUEUE_SIZE = 256;
// Adds an event; false (event dropped) when the queue is full.  The filter
// sees it first.
bool input_queue_push(const tODInputEvent &event);
// The hook the call sets at start: it sees every key before the queue and
// returns true for a key it took (one the door is not to get).  Without
// one every key is queued.
void input_queue_set_filter(bool (*filter)(const tODInputEvent &event));
// Takes the oldest event; false when the queue is empty.
bool input_queue_pop(tODInputEvent *event);
bool input_queue_empty(void);
void input_queue_clear(void);
