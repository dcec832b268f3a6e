// Frames as both sides get them, for tests that pin them byte for byte: the
// caller's line (each write, through the caller's charset as caller_send
// converts it) and the local terminal (each render in the terminal's
// charset).  A run of frames is reduced to a digest (bytes and an FNV-1a
// hash over every write with its length), so that a table can hold the
// expected frames of whole screens.
#pragma once

#include "kit/line/charset.h"
#include "kit/screen/encode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One way of seeing the screen: the caller's terminal mode and charset, the
// local terminal's charset.
struct FrameSide {
    const char *name;
    EncodeMode mode;
    TerminalCharset caller;
    TerminalCharset local;
};

// The sides every frame test runs on.
extern const FrameSide kFrameSides[5];

struct FrameDigest {
    size_t remote_bytes;
    uint64_t remote_hash;
    size_t local_bytes;
    uint64_t local_hash;
    bool operator==(const FrameDigest &o) const
    {
        return remote_bytes == o.remote_bytes && remote_hash == o.remote_hash &&
               local_bytes == o.local_bytes && local_hash == o.local_hash;
    }
};

// A blank screen in the default attribute, the caller's terminal unknown,
// the local terminal drawn blank, nothing captured; output configured for
// the side (screen clearing allowed).
void frames_start(const FrameSide &side);
// Ends a frame as the kernel does before it waits (od_flush_output), then
// renders the local terminal.
void frames_end(void);
// What was captured since frames_start: the caller's writes and the local
// renders, in order.
const std::vector<std::string> &frames_remote_writes(void);
const std::vector<std::string> &frames_local_renders(void);
// Each frame's writes to the caller and the encoder's bytes in them (a
// write of a full buffer before the frame's end counts to that frame).
struct FrameWrites {
    size_t writes;
    size_t bytes;
};
const std::vector<FrameWrites> &frames_writes(void);
FrameDigest frames_digest(void);
// The digest as a table entry, for a failure message.
std::string frames_digest_text(const FrameDigest &d);
