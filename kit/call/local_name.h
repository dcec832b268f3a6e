// The name window of local mode (local_name.cpp).
#pragma once

// In local mode without a user name: the window in which the operator types
// the name he is to be known by.  Does nothing otherwise.
void dropfile_local_name_window(void);
