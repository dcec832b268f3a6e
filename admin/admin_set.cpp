// zevozivu-admin set.
#include "admin/admin.h"

int Admin_Set(const AdminArgs &) { return ADMIN_REFUSED; }
