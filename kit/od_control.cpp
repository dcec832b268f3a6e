// The kit's control record.
#include "kit/odkit.h"

tODControl od_control;
