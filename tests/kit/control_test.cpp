/*
 * Checks that od_control.baud reads 0 with no set-up call before it.
 */
#include "kit/odkit.h"
#include <gtest/gtest.h>
TEST(Control, StartsZeroed) { EXPECT_EQ(od_control.baud, 0u); }
