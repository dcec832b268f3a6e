// zevozivu-admin check: the notice base.
#include "admin/admin_check.h"

#include "notice/jam_check.h"
#include "notice/notice_base.h"
#include "notice/notice_settings.h"

#include <cstdio>

void Check_Notice_Base(void)
{
    char why[JAM_CHECK_TEXT_SIZE];
    if (!Notice_Base_Usable(why)) {
        char text[CHECK_TEXT_SIZE];
        snprintf(text, sizeof text, "%s: only the operator's own level can be changed", why);
        Check_Line(CHECK_FAIL, "notice base", text);
        return;
    }
    Check_Line(CHECK_OK, "notice base", JamName);
}
