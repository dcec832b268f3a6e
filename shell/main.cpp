// STUB main.
#include "doorkit/odkit.h"
int main(int argc, char *argv[]) { od_parse_cmd_line(argc, argv); od_init(); return 0; }
