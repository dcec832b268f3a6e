// zevozivu-admin check.
#include "admin/admin.h"

int Admin_Check(const AdminArgs &) { return ADMIN_REFUSED; }
