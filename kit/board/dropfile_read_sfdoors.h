// The reader of The SFDOORS.DAT form (SFDOORS.DAT, SFMAIN.DAT and its kin).
#pragma once

// Fills the call values in od_control from the file at path and sets
// od_info_type; false when the file cannot be read in full.
bool dropfile_read_sfdoors(const char *path);
