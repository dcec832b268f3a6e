// STUB: output to both screens (replaced by the screen and encoder modules).
#include "doorkit/odkit.h"
#include <cstdarg>
#include <cstdio>
void od_clr_scr(void) {}
void od_set_color(int, int) {}
void od_set_attrib(int) {}
void od_set_cursor(int, int) {}
void od_printf(const char *format, ...) { va_list ap; va_start(ap, format); char b[512]; vsnprintf(b, sizeof b, format, ap); va_end(ap); }
void od_putch(char) {}
void od_disp_str(const char *) {}
void od_flush_output(void) {}
