// DOS paths as boards write them: dos_path, declared in the kit's public
// face (kit/odkit.h) since the door uses it too; defined in dos_path.cpp.
#pragma once

#include "kit/odkit.h"
