// STUB: keys from both sides.
#include "doorkit/odkit.h"
#include "doorkit/kernel.h"
#include <unistd.h>
// Delivers no keys or events: the polls return empty at once, and only od_sleep waits, turning
// milliseconds into microseconds for usleep.
void od_kernel(void) {}
void od_kernel_wait(uint32_t) {}
void od_sleep(uint32_t ms) { usleep(ms * 1000); }
bool od_get_input(tODInputEvent *, uint32_t, uint16_t) { return false; }
char od_get_key(bool) { return 0; }
void od_clear_keybuffer(void) {}
uint16_t od_edit_str(char *, const char *, int, int, uint8_t, uint8_t, char, uint16_t) { return EDIT_RETURN_ERROR; }
