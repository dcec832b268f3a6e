// Output buffering shared by the od_... output operations.
#pragma once

// Sends what is buffered for the caller (one write) and redraws the changed
// cells of the local screen.
void od_flush_output(void);
