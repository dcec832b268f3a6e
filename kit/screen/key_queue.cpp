// The input queue (see key_queue.h).
#include "kit/screen/key_queue.h"

static tODInputEvent queue[INPUT_QUEUE_SIZE];
static size_t queue_head;    // oldest event
static size_t queue_count;
static bool (*key_filter)(const tODInputEvent &event);

void input_queue_set_filter(bool (*filter)(const tODInputEvent &event)) { key_filter = filter; }

bool input_queue_push(const tODInputEvent &event)
{
    if (key_filter && key_filter(event)) return true;
    // Keys typed beyond a full queue are lost, as on a full PC key buffer.
    if (queue_count == INPUT_QUEUE_SIZE) return false;
    queue[(queue_head + queue_count) % INPUT_QUEUE_SIZE] = event;
    queue_count++;
    return true;
}

bool input_queue_pop(tODInputEvent *event)
{
    if (queue_count == 0) return false;
    *event = queue[queue_head];
    queue_head = (queue_head + 1) % INPUT_QUEUE_SIZE;
    queue_count--;
    return true;
}

bool input_queue_empty(void) { return queue_count == 0; }

void input_queue_clear(void)
{
    queue_head = 0;
    queue_count = 0;
}
