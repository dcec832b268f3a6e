// zevozivu-admin check: the notice base as the door's start checks it (the
// three files regular, writable, the header signed JAM), and who else may
// touch its files: a local user who may write them can forge or wreck the
// notices, one who may read them can hold the base's lock and so hold off
// every notice.
#include "admin/admin_check.h"

#include "notice/jam_check.h"
#include "notice/notice_base.h"
#include "notice/notice_settings.h"

#include <cstdio>
#include <sys/stat.h>

constexpr size_t PATH_SIZE = 128;

// The base's files' modes: FAIL when others may write one (the .jlr too,
// when it is there), warn when they may read the headers (and so hold the
// lock) or the texts and the index (the notices).  True when neither.
static bool modes_closed(const char *base, char *modes, size_t cap)
{
    static const char *const extensions[] = {".jhr", ".jdt", ".jdx", ".jlr"};
    size_t used = 0;
    modes[0] = 0;
    bool closed = true;
    for (const char *ext : extensions) {
        char path[PATH_SIZE + 8];
        snprintf(path, sizeof path, "%s%s", base, ext);
        struct stat st;
        if (stat(path, &st) != 0) continue;
        const unsigned mode = (unsigned)(st.st_mode & 07777);
        char text[CHECK_TEXT_SIZE];
        if (st.st_mode & S_IWOTH) {
            snprintf(text, sizeof text, "%s: mode %04o, others may write it (chmod 0660)", path, mode);
            Check_Line(CHECK_FAIL, "notice base", text);
            closed = false;
        } else if ((st.st_mode & S_IROTH) && ext != extensions[3]) {
            snprintf(text, sizeof text, "%s: mode %04o, others may read %s (chmod 0660)", path, mode,
                     ext == extensions[0] ? "it and so hold the base's lock" : "the notices");
            Check_Line(CHECK_WARN, "notice base", text);
            closed = false;
        }
        if (ext == extensions[0]) used += (size_t)snprintf(modes + used, cap - used, "mode %04o", mode);
    }
    return closed;
}

void Check_Notice_Base(void)
{
    char why[JAM_CHECK_TEXT_SIZE], base[PATH_SIZE], text[CHECK_TEXT_SIZE];
    if (!Notice_Base_Usable(why)) {
        snprintf(text, sizeof text, "%s: only the operator's own level can be changed", why);
        Check_Line(CHECK_FAIL, "notice base", text);
        return;
    }
    Notice_Base_Path(base, sizeof base);
    char modes[64];
    if (!modes_closed(base, modes, sizeof modes)) return;
    char shown[CHECK_TEXT_SIZE / 2];
    Check_Absolute(base, shown, sizeof shown);
    snprintf(text, sizeof text, "%s: a JAM base the door can post to, %s", shown, modes);
    Check_Line(CHECK_OK, "notice base", text);
}
