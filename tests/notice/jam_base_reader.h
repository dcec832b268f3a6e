// A small reader of JAM bases for the notice tests: every message that the
// index names, with its header fields, subfields and text.
#pragma once

#include "tests/support/board_fixture.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct JamMessage {
    uint32_t index_crc = 0;
    uint32_t number = 0;
    uint32_t attrib = 0;
    uint32_t date_written = 0;
    std::vector<std::pair<uint32_t, std::string>> subfields;   // type, data
    std::string text;
    // The data of the first subfield of type, or "(none)".
    std::string sub(uint32_t type) const
    {
        for (const auto &s : subfields)
            if (s.first == type) return s.second;
        return "(none)";
    }
};

// The message text a notice file is posted as: JAM's line ends, CR alone
// after every line, the last line (which has no line end in the file) too.
inline std::string jam_text_of_notice_file(const std::string &notice)
{
    std::string posted;
    for (size_t at = 0, end; at <= notice.size(); at = end + 2) {
        end = std::min(notice.find("\r\n", at), notice.size());
        posted += notice.substr(at, end - at) + "\r";
    }
    return posted;
}

// A JAM date (local time stored as seconds) as "YYYY-MM-DD HH:MM", or with
// seconds "YYYY-MM-DD HH:MM:SS".
inline std::string jam_date_text(uint32_t date, bool seconds)
{
    time_t t = date;
    struct tm tm;
    gmtime_r(&t, &tm);
    char out[32];
    strftime(out, sizeof out, seconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &tm);
    return out;
}

inline uint32_t jam_le32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | (uint8_t)s.at(at + i);
    return v;
}

// The messages of the base at path (without extension), in index order;
// records that point at no header ("no header" records) are passed over.
inline std::vector<JamMessage> read_jam_base(const std::string &base)
{
    std::string jhr = read_file(base + ".jhr"), jdx = read_file(base + ".jdx"),
                jdt = read_file(base + ".jdt");
    std::vector<JamMessage> out;
    for (size_t k = 0; k + 8 <= jdx.size(); k += 8) {
        JamMessage m;
        m.index_crc = jam_le32(jdx, k);
        size_t pos = jam_le32(jdx, k + 4);
        if (pos + 76 > jhr.size()) continue;
        m.number = jam_le32(jhr, pos + 48);
        m.attrib = jam_le32(jhr, pos + 52);
        m.date_written = jam_le32(jhr, pos + 36);
        size_t at = pos + 76, end = at + jam_le32(jhr, pos + 8);
        while (at + 8 <= end && end <= jhr.size()) {
            uint32_t len = jam_le32(jhr, at + 4);
            m.subfields.push_back({jam_le32(jhr, at), jhr.substr(at + 8, len)});
            at += 8 + len;
        }
        m.text = jdt.substr(jam_le32(jhr, pos + 60), jam_le32(jhr, pos + 64));
        out.push_back(m);
    }
    return out;
}
