// WriteJamMsg on hostile bases.  Input: the .jhr, .jdt and .jdx files, the
// notice text, and the envelope (sender, recipient, their addresses and the
// subject, one a line).  Checks: a failed post leaves the four files byte
// for byte as they were; a successful one leaves every old byte of the
// message files in place, appends exactly one index record, one header at
// the end of .jhr (pointing at the text) and the text at the end of .jdt in
// JAM's form (every line ending in CR alone), and counts one more active
// message and one more change in the base header, never by wrapping a
// counter: counters that cannot be right are set from the index first.
#include "fuzz_support.h"

#include "notice/jam.h"

#include <cstring>

namespace {

uint32_t fixed_clock() { return 1700000000u; }

uint32_t word32(const std::string &bytes, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= bytes.size()) memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The text as JAM holds it: CR LF and LF become CR, and a last line without
// a line end gets one.
std::string jam_form(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') continue;
        out += text[i] == '\n' ? '\r' : text[i];
    }
    if (!out.empty() && out.back() != '\r') out += '\r';
    return out;
}

void fill(char *field, size_t size, const std::string &text)
{
    std::string t = text.c_str();
    size_t n = t.size() < size - 1 ? t.size() : size - 1;
    memcpy(field, t.data(), n);
    field[n] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = fuzz_split(data, size, 5);
    fuzz_clear_workdir();
    const std::string &jhr = parts[0], &jdt = parts[1], &jdx = parts[2], &text = parts[3];
    fuzz_write("BASE.jhr", jhr);
    fuzz_write("BASE.jdt", jdt);
    fuzz_write("BASE.jdx", jdx);
    fuzz_write("NOTICE.TMP", text);

    // The envelope's lines; missing ones are empty.
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 5 && at <= parts[4].size()) {
        size_t end = parts[4].find('\n', at);
        if (end == std::string::npos) end = parts[4].size();
        fields.push_back(parts[4].substr(at, end - at));
        at = end + 1;
    }
    fields.resize(5);
    UserMsg msg;
    memset(&msg, 0, sizeof msg);
    fill(msg.FromWho, sizeof msg.FromWho, fields[0]);
    fill(msg.ToWho, sizeof msg.ToWho, fields[1]);
    fill(msg.FromBBS, sizeof msg.FromBBS, fields[2]);
    fill(msg.ToBBS, sizeof msg.ToBBS, fields[3]);
    fill(msg.Subject, sizeof msg.Subject, fields[4]);
    fill(msg.MsgFileName, sizeof msg.MsgFileName, "NOTICE.TMP");

    Jam_Clock = fixed_clock;
    int32_t number;
    const Jam_Status status = Jam_Post_Message("BASE", msg, 0, nullptr, &number);
    FUZZ_CHECK((status == JAM_OK) == (number >= 0), "the status and the number disagree");

    std::string jhr2 = fuzz_read("BASE.jhr"), jdt2 = fuzz_read("BASE.jdt"), jdx2 = fuzz_read("BASE.jdx");
    FUZZ_CHECK(fuzz_read("NOTICE.TMP") == text, "the notice text was changed");
    if (number < 0) {
        FUZZ_CHECK(jhr2 == jhr && jdt2 == jdt && jdx2 == jdx, "a failed post changed the base");
        return 0;
    }

    // The text: appended whole.
    const std::string posted = jam_form(text);
    FUZZ_CHECK(jdt2 == jdt + posted, "the text is not appended at the end of .jdt");
    // The index: the old whole records kept, one record more.
    size_t kept = jdx.size() / sizeof(JDXStru) * sizeof(JDXStru);
    FUZZ_CHECK(jdx2.size() == kept + sizeof(JDXStru), "not exactly one index record appended");
    FUZZ_CHECK(jdx2.compare(0, kept, jdx, 0, kept) == 0, "old index records changed");
    uint32_t hdr_ofs = word32(jdx2, kept + 4);
    // The header: at the old end of .jhr, every old byte behind the base
    // header in place.
    FUZZ_CHECK(hdr_ofs == jhr.size(), "the new header is not at the end of .jhr");
    FUZZ_CHECK(jhr2.size() > jhr.size(), ".jhr did not grow");
    FUZZ_CHECK(jhr2.compare(JAM_BASE_HEADER_SIZE, jhr.size() - JAM_BASE_HEADER_SIZE, jhr,
                            JAM_BASE_HEADER_SIZE, std::string::npos) == 0,
               "old message headers changed");
    JAMHDRrecord header;
    FUZZ_CHECK(jhr2.size() >= hdr_ofs + sizeof header, "the header is cut short");
    memcpy(&header, jhr2.data() + hdr_ofs, sizeof header);
    FUZZ_CHECK(memcmp(header.Signature, "JAM", 4) == 0, "the header has no signature");
    FUZZ_CHECK(jhr2.size() == hdr_ofs + sizeof header + header.SubFieldLen,
               "more than one header appended");
    FUZZ_CHECK(header.Offset == static_cast<int32_t>(jdt.size()) &&
                   header.TxtLen == static_cast<int32_t>(posted.size()),
               "the header does not point at the text");
    FUZZ_CHECK(header.MsgNum == number, "the header's number is not the one returned");
    // Subfields fill SubFieldLen exactly.
    size_t sub = hdr_ofs + sizeof header, sub_end = sub + header.SubFieldLen;
    while (sub < sub_end) {
        FUZZ_CHECK(sub + sizeof(SubHdr) <= sub_end, "a subfield head runs past SubFieldLen");
        uint32_t length = word32(jhr2, sub + 4);
        FUZZ_CHECK(length <= sub_end - sub - sizeof(SubHdr), "a subfield runs past SubFieldLen");
        sub += sizeof(SubHdr) + length;
    }
    // The base header: signature and creation date kept, one more message,
    // or, over counters that cannot be right, as many as the index holds.
    FUZZ_CHECK(jhr2.compare(0, 8, jhr, 0, 8) == 0, "base header signature changed");
    const uint32_t active = word32(jhr, JAM_BASE_ACTIVE_MSGS), mod = word32(jhr, JAM_BASE_MOD_COUNTER);
    const uint32_t active2 = word32(jhr2, JAM_BASE_ACTIVE_MSGS), mod2 = word32(jhr2, JAM_BASE_MOD_COUNTER);
    const uint32_t records = (uint32_t)(kept / sizeof(JDXStru));
    if (active > records || mod == UINT32_MAX) {
        FUZZ_CHECK(active2 >= 1 && active2 <= records + 1, "counters that could not be right not set from the index");
        FUZZ_CHECK(mod2 == (mod == UINT32_MAX ? records + 1 : mod + 1), "ModCounter not set from the index");
    } else {
        FUZZ_CHECK(active2 == active + 1 && mod2 == mod + 1, "counters not counted up by one");
    }
    FUZZ_CHECK(word32(jhr2, JAM_BASE_MSG_NUM) == word32(jhr, JAM_BASE_MSG_NUM), "BaseMsgNum changed");
    return 0;
}
