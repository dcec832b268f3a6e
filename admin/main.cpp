// zevozivu-admin's entry point; see admin.h.
#include "admin/admin.h"

int main(int argc, char *argv[])
{
    return Admin_Main(argc, argv);
}
