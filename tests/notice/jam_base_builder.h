// Hand-made JAM bases for the level history tests: messages appended
// record by record, with every field of the header, the subfields, the
// index record and the text under the test's control, so that damaged and
// foreign messages can stand beside the door's own notices.
#pragma once

#include "notice/crc32.h"
#include "notice/notice_text.h"
#include "tests/support/board_fixture.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

struct RawMessage {
    std::string to, from;
    std::string text;
    uint32_t date_written = 0;
    uint32_t attrib = 0x11;
    // Subfields written before the names (kludges of other programs).
    std::vector<std::pair<uint32_t, std::string>> before;
    bool crc_of_to = true;     // else index_crc is taken
    uint32_t index_crc = 0;
};

inline void builder_put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++) s += (char)(v >> (8 * i));
}

inline std::string builder_subfield(uint32_t type, const std::string &data)
{
    std::string s;
    builder_put32(s, type);
    builder_put32(s, (uint32_t)data.size());
    return s + data;
}

inline void builder_append(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Appends m to the base at base (without extension); returns the header's
// position in the .jhr file.
inline uint32_t append_raw_message(const std::string &base, const RawMessage &m)
{
    std::string jhr = read_file(base + ".jhr"), jdt = read_file(base + ".jdt");
    std::string subs;
    for (const auto &s : m.before) subs += builder_subfield(s.first, s.second);
    subs += builder_subfield(2, m.from) + builder_subfield(3, m.to) +
            builder_subfield(6, "=== 降级通知单 === ");
    std::string h = "JAM";
    h += '\0';
    h += '\1';
    h += '\0';
    h += std::string(2, '\0');
    builder_put32(h, (uint32_t)subs.size());
    h += std::string(36 - 12, '\0');
    builder_put32(h, m.date_written);   // 36
    h += std::string(48 - 40, '\0');
    builder_put32(h, 0);                // 48 MsgNum
    builder_put32(h, m.attrib);         // 52
    builder_put32(h, 0);                // 56
    builder_put32(h, (uint32_t)jdt.size());     // 60 Offset
    builder_put32(h, (uint32_t)m.text.size());  // 64 TxtLen
    builder_put32(h, 0xFFFFFFFFu);
    builder_put32(h, 0);
    uint32_t pos = (uint32_t)jhr.size();
    builder_append(base + ".jhr", h + subs);
    builder_append(base + ".jdt", m.text);
    std::string idx;
    builder_put32(idx, m.crc_of_to ? Jam_Name_Crc(m.to.data(), m.to.size()) : m.index_crc);
    builder_put32(idx, pos);
    builder_append(base + ".jdx", idx);
    return pos;
}

// The text of the door's notice, as Write_Notice_File writes it; with
// cr_only every CR LF becomes CR, as a JAM text has it.
inline std::string door_notice_text(const std::string &op, const std::string &user,
                                    uint16_t old_level, uint8_t new_level,
                                    const std::string &reason, bool cr_only = false)
{
    char name[] = "/tmp/notice_text_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "";
    close(fd);
    NoticeFacts facts = {op.c_str(), user.c_str(), old_level, new_level, reason.c_str(),
                         "Quorvane BBS", "Test", "6:700/100"};
    std::string text = Write_Notice_File(name, facts) ? read_file(name) : "";
    unlink(name);
    if (cr_only) {
        std::string out;
        for (size_t i = 0; i < text.size(); i++)
            if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) out += text[i];
        text = out;
    }
    return text;
}
