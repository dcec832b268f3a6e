// mkboard: writes board files for the demo, for tests and for benchmarks.
//   mkboard demo DIR        the demo board (users, NOEDIT.TXT, JAM base, door.cfg)
//   mkboard users FILE N    a USERS.BBS of N generated users
//   mkboard security FILE NAME
//                           prints the level of NAME's record in a USERS.BBS
//                           (the demo starts its operator with it)
#include "tools/board_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int usage(void)
{
    fputs("usage: mkboard demo DIR\n"
          "       mkboard users FILE N\n"
          "       mkboard security FILE NAME\n", stderr);
    return 2;
}

int main(int argc, char *argv[])
{
    if (argc == 3 && strcmp(argv[1], "demo") == 0) {
        if (!write_demo_board(argv[2])) {
            fprintf(stderr, "mkboard: cannot write the demo board in %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "users") == 0) {
        char *end = nullptr;
        unsigned long count = strtoul(argv[3], &end, 10);
        if (*argv[3] == '\0' || *end != '\0' || count > 2000000) return usage();
        if (!write_generated_users(argv[2], static_cast<uint32_t>(count))) {
            fprintf(stderr, "mkboard: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "security") == 0) {
        uint16_t security = 0;
        if (!read_user_security(argv[2], argv[3], &security)) {
            fprintf(stderr, "mkboard: no record of %s in %s\n", argv[3], argv[2]);
            return 1;
        }
        printf("%u\n", static_cast<unsigned>(security));
        return 0;
    }
    return usage();
}
