// The kit's control record.
#include "doorkit/odkit.h"

tODControl od_control;
