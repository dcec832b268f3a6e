// Finding one message of a JAM base by its message identifier, for the
// start-up that settles a level change whose post was cut off: is the
// notice the change announces in the base, that is, does an index record
// make it visible to the board's readers?
#pragma once

// With jhr_fd and jdx_fd open on the base (its lock held by the caller): 1
// when an index record points at a header whose MSGID subfield is msgid,
// 0 when none does, -1 when the files cannot be read or are not regular
// files.  Every index record
// is looked at, newest first; each header and subfield length is checked
// against the files, so a damaged base gives an answer, never a crash.
int Jam_Find_Msgid(int jhr_fd, int jdx_fd, const char *msgid);
