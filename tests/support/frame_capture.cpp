// Capturing both sides' frames; see frame_capture.h.
#include "tests/support/frame_capture.h"

#include "kit/odkit.h"
#include "kit/screen/caller_charset.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "kit/screen/terminal.h"

#include <cstdio>

// The first four rows pair each caller charset with each console charset, so mixing up the two
// sides changes the bytes in the second and fourth.
const FrameSide kFrameSides[5] = {
    {"ANSI GB2312 caller, GB2312 console", ENCODE_ANSI, CHARSET_PASS, CHARSET_PASS},
    {"AVATAR GB2312 caller, UTF-8 console", ENCODE_AVATAR, CHARSET_PASS, CHARSET_UTF8},
    {"ANSI UTF-8 caller, UTF-8 console", ENCODE_ANSI, CHARSET_UTF8, CHARSET_UTF8},
    {"AVATAR UTF-8 caller, GB2312 console", ENCODE_AVATAR, CHARSET_UTF8, CHARSET_PASS},
    {"plain caller, GB2312 console", ENCODE_PLAIN, CHARSET_PASS, CHARSET_PASS},
};

namespace {

// Set by frames_start and read by capture and frames_end, so only one run can be under way at a
// time.
FrameSide current;
std::vector<std::string> remote_writes, local_renders;
std::vector<FrameWrites> frame_writes;
FrameWrites this_frame;

// The encoder's sink. Only the stored text is converted: a two-byte GB2312 character that becomes
// three UTF-8 bytes counts as 2 in this_frame but as 3 in the digest.
void capture(const void *data, size_t length)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    std::string out;
    if (current.caller == CHARSET_UTF8) caller_convert(bytes, length, out);
    else out.assign(reinterpret_cast<const char *>(bytes), length);
    remote_writes.push_back(out);
    ++this_frame.writes;
    this_frame.bytes += length;
}

void hash_bytes(uint64_t &h, const void *data, size_t length)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < length; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// Over every piece with its length in front, so that the boundaries count.
uint64_t hash_pieces(const std::vector<std::string> &pieces, size_t *bytes)
{
    uint64_t h = 14695981039346656037ull;
    *bytes = 0;
    for (const std::string &p : pieces) {
        // Without the length, {"ab", "c"} and {"a", "bc"} would hash alike. The fixed 32-bit type
        // keeps it at four bytes whatever the width of size_t.
        const uint32_t n = static_cast<uint32_t>(p.size());
        hash_bytes(h, &n, sizeof n);
        hash_bytes(h, p.data(), p.size());
        *bytes += p.size();
    }
    return h;
}

}  // namespace

void frames_start(const FrameSide &side)
{
    current = side;
    output_configure(side.mode, true);
    od_control.od_error = ERR_NONE;
    caller_charset_reset();
    screen_reset();
    encode_set_sink(nullptr);   // what an earlier test left in the buffer is dropped
    encode_flush();
    encode_set_sink(capture);
    encode_start(side.mode);
    std::string ignored;
    terminal_invalidate();
    terminal_render(side.local, ignored);   // the blank screen drawn once
    remote_writes.clear();
    local_renders.clear();
    frame_writes.clear();
    this_frame = FrameWrites{0, 0};
}

// The flush comes first so that bytes still buffered count to this frame. An empty render is
// stored too, giving one render and one count per frame, while remote writes vary: counts of 1 and
// 2 put the second frame's writes at indexes 1 and 2.
void frames_end(void)
{
    od_flush_output();
    std::string out;
    terminal_render(current.local, out);
    local_renders.push_back(out);
    frame_writes.push_back(this_frame);
    this_frame = FrameWrites{0, 0};
}

// These refer to the live vectors, which the next frames_start empties; copy them to compare two
// runs.
const std::vector<std::string> &frames_remote_writes(void) { return remote_writes; }
const std::vector<std::string> &frames_local_renders(void) { return local_renders; }
const std::vector<FrameWrites> &frames_writes(void) { return frame_writes; }

FrameDigest frames_digest(void)
{
    FrameDigest d;
    d.remote_hash = hash_pieces(remote_writes, &d.remote_bytes);
    d.local_hash = hash_pieces(local_renders, &d.local_bytes);
    return d;
}

std::string frames_digest_text(const FrameDigest &d)
{
    char text[128];
    // The longest result is 90 characters: two counts of 20 digits, two hashes of 16, and the
    // punctuation.
    std::snprintf(text, sizeof text, "{%zu, 0x%016llxull, %zu, 0x%016llxull}", d.remote_bytes,
                  static_cast<unsigned long long>(d.remote_hash), d.local_bytes,
                  static_cast<unsigned long long>(d.local_hash));
    return text;
}
