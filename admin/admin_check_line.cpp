// zevozivu-admin check's lines and what they say of files; see
// admin_check_line.h.
#include "admin/admin_check_line.h"

#include "admin/admin_print.h"

#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Prints the findings of the check and counts the FAIL ones in a counter that is never reset, so
// it covers the whole process; Admin_Check reads it after the last item to choose the exit status.
// The path and owner helpers only build text for such lines.
static int Failures;

void Check_Line(Check_Verdict verdict, const char *item, const char *text)
{
    // Indexed by the verdict, so the order must stay that of Check_Verdict.
    static const char *const words[] = {"ok", "warn", "FAIL"};
    char line[ADMIN_LINE_SIZE];
    snprintf(line, sizeof line, "%-4s  %s: %s", words[verdict], item, text);
    Admin_Print_Line(line);
    if (verdict == CHECK_FAIL) Failures++;
}

int Check_Failures(void) { return Failures; }

void Check_Absolute(const char *path, char *out, size_t cap)
{
    while (path[0] == '.' && path[1] == '/') path += 2;
    char cwd[CHECK_CWD_SIZE];
    if (path[0] == '/' || !getcwd(cwd, sizeof cwd)) snprintf(out, cap, "%s", path);
    else snprintf(out, cap, "%s/%s", strcmp(cwd, "/") == 0 ? "" : cwd, path);
}

void Check_Owner_Mode(const struct stat &st, char *out, size_t cap)
{
    // A uid without an account shows as "?".
    const struct passwd *owner = getpwuid(st.st_uid);
    snprintf(out, cap, "owner %s (uid %ld), mode %04o", owner ? owner->pw_name : "?",
             (long)st.st_uid, (unsigned)(st.st_mode & 07777));
}
