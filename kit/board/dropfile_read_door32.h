// DOOR32.SYS: the drop file of its own, or beside another drop file of the
// same call the caller's line alone.
#pragma once

// Reads DOOR32.SYS as the drop file; also hands the line a descriptor the
// board left open.  False when it cannot be read in full.
bool dropfile_read_door32(const char *path);
// DOOR32.SYS beside the call's own drop file: its comm type and handle, read
// before that file (both use drop_text); false when it is not a whole
// DOOR32.SYS.  Then, once the drop file is read, dropfile_door32_use_line
// makes them the caller's line over what the drop file said.
bool dropfile_door32_line(const char *path, long *type, long *handle);
void dropfile_door32_use_line(long type, long handle);
// Writes to the log what reading DOOR32.SYS had to say (a fallback to the
// DOOR_SERIAL line); run once the log is open.
void dropfile_door32_log_note(void);
