// One of the sysop's lists (NOEDIT.TXT) read for a program that must fail
// closed (od_open_list, kit/odkit.h).  A protected-user list that the door
// took for empty because it could not read it would leave everybody it
// names unprotected, so every way a list can be there and still not be
// read gives OD_LIST_UNREADABLE with its cause: no open, no regular file, a
// failed read, more than 4 MiB, a NUL byte, a byte that fits neither
// reading, UTF-16 that does not decode, no room for a converted copy.
#include "kit/board/file_charset.h"
#include "kit/board/file_trust.h"
#include "kit/board/read_open.h"
#include "kit/odkit.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t LIST_MAX = 4u << 20;   // no list of user names is longer
constexpr char CTRL_Z = 26;

// The cause into list->why, made safe (paths are outside text).
void unreadable(tODList *list, const std::string &why)
{
    list->status = OD_LIST_UNREADABLE;
    safe_text_copy(list->why, sizeof list->why, why.c_str());
}

std::string byte_at(const char *text, size_t at)
{
    char shown[48];
    snprintf(shown, sizeof shown, "byte 0x%02X at offset %zu", (unsigned)(unsigned char)text[at], at);
    return shown;
}

// Why the file at path could not be opened (errno error): a symbolic link
// that leads nowhere is named so, since "no such file" would read oddly of
// a file the sysop sees in the directory.
std::string open_cause(const char *path, int error)
{
    char target[PATH_MAX];
    struct stat st;
    if (error == ENOENT && lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        const ssize_t n = readlink(path, target, sizeof target - 1);
        target[n > 0 ? n : 0] = 0;
        return std::string("a symbolic link to ") + target + ", which is not there";
    }
    return strerror(error);
}

// The file's bytes, at most LIST_MAX + 1 of them; false on a read error.
bool read_all(FILE *f, std::string &text)
{
    char chunk[8192];
    size_t n;
    while (text.size() <= LIST_MAX && (n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    return !ferror(f);
}

// The offset of the first byte that starts no GB2312 or GBK character
// (lead 0x81 to 0xFE, trail 0x40 to 0xFE but 0x7F), or the length.  GBK is
// taken because a user file may hold GBK names, which a list copies.
size_t first_bad_gbk(const std::string &text)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = 0; i < text.size(); i++) {
        if (s[i] < 0x80) continue;
        const bool lead = s[i] >= 0x81 && s[i] <= 0xFE;
        const bool trail = i + 1 < text.size() && s[i + 1] >= 0x40 && s[i + 1] <= 0xFE && s[i + 1] != 0x7F;
        if (!lead || !trail) return i;
        i++;
    }
    return text.size();
}

// The offset of the first byte that starts no UTF-8 sequence, from from on.
size_t first_bad_utf8(const std::string &text, size_t from)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = from; i < text.size();) {
        const size_t n = file_charset_utf8_length(s + i, text.size() - i);
        if (n == 0) return i;
        i += n;
    }
    return text.size();
}

void put_utf8(uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out.push_back((char)cp);
    } else if (cp < 0x800) {
        out.push_back((char)(0xC0 | (cp >> 6)));
        out.push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back((char)(0xE0 | (cp >> 12)));
        out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back((char)(0x80 | (cp & 0x3F)));
    } else {
        out.push_back((char)(0xF0 | (cp >> 18)));
        out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back((char)(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 after its byte-order mark into UTF-8, up to a Ctrl-Z; false and
// why when it does not decode.
bool utf16_to_utf8(const std::string &text, bool big_endian, std::string &out, std::string &why)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
    auto unit = [&](size_t at) -> uint32_t {
        return big_endian ? (uint32_t)(s[at] << 8 | s[at + 1]) : (uint32_t)(s[at + 1] << 8 | s[at]);
    };
    for (size_t at = 2; at < text.size(); at += 2) {
        if (at + 1 >= text.size()) {
            why = "UTF-16 with a byte-order mark, but an odd number of bytes";
            return false;
        }
        uint32_t cp = unit(at);
        if (cp == (uint32_t)CTRL_Z) return true;
        if (cp == 0) {
            why = "UTF-16 with a byte-order mark, but a NUL character at offset " + std::to_string(at);
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && at + 3 < text.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            why = "UTF-16 with a byte-order mark, but a lone surrogate at offset " + std::to_string(at);
            return false;
        }
        put_utf8(cp, out);
    }
    return true;
}

// A temporary stream holding text; null when there is no room for it.
FILE *copy_of(const std::string &text)
{
    FILE *f = tmpfile();
    if (!f) return nullptr;
    if (fwrite(text.data(), 1, text.size(), f) != text.size() || fflush(f) != 0) {
        fclose(f);
        return nullptr;
    }
    rewind(f);
    return f;
}

// The list's text (before its Ctrl-Z) judged: its reading, or why it has
// none.  The reading's GB2312 text goes to *converted when it differs from
// the file's bytes (UTF-8, UTF-16); for a text that reads both ways the
// UTF-8 reading goes there.
bool judge_text(const std::string &bytes, int *reading, std::string *converted, std::string &why)
{
    const bool le = bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE;
    const bool be = bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF;
    if (le || be) {
        // The mark says what the file is, whatever FileCharset says of
        // GB2312 and UTF-8.
        std::string utf8;
        if (!utf16_to_utf8(bytes, be, utf8, why)) return false;
        *reading = be ? OD_TEXT_UTF16BE : OD_TEXT_UTF16LE;
        *converted = file_charset_utf8_to_gb(utf8.data(), utf8.size());
        return true;
    }
    const std::string text = bytes.substr(0, bytes.find(CTRL_Z));
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        why = "a NUL byte at offset " + std::to_string(nul) + ": no text (UTF-16 without a byte-order mark?)";
        return false;
    }
    const FileCharset setting = file_charset_setting();
    const FileReading judged = file_charset_reading(text.data(), text.size(), setting);
    const char *forced = setting == FILE_CHARSET_AUTO ? "" : " (FileCharset in door.cfg)";
    if (judged == FILE_READS_UTF8) {
        const bool bom = file_charset_has_bom(text.data(), text.size());
        const size_t bad = first_bad_utf8(text, bom ? UTF8_BOM_LENGTH : 0);
        if (bad < text.size()) {
            why = byte_at(text.data(), bad) + " is not UTF-8, which the file is read as" + forced;
            return false;
        }
        *reading = OD_TEXT_UTF8;
        *converted = file_charset_utf8_to_gb(text.data(), text.size());
        return true;
    }
    if (judged == FILE_READS_BOTH) {
        *reading = OD_TEXT_BOTH;
        *converted = file_charset_utf8_to_gb(text.data(), text.size());
        return true;
    }
    const size_t bad = first_bad_gbk(text);
    if (bad < text.size()) {
        why = byte_at(text.data(), bad) +
              (setting == FILE_CHARSET_AUTO ? " is neither GB2312 nor UTF-8" : " is not GB2312, which the file is read as") +
              forced;
        return false;
    }
    *reading = OD_TEXT_GB2312;
    return true;
}

}  // namespace

void od_open_list(const char *path, tODList *list)
{
    memset(list, 0, sizeof *list);
    list->status = OD_LIST_UNREADABLE;
    const int fd = read_open_nowait(path);   // a FIFO in its place holds nothing up
    if (fd < 0) {
        unreadable(list, open_cause(path, errno));
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        unreadable(list, strerror(error));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        unreadable(list, S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file");
        return;
    }
    char note[FILE_TRUST_NOTE_SIZE];
    if (!file_trust_check(fd, path, note)) {
        close(fd);
        list->status = OD_LIST_UNTRUSTED;
        safe_text_copy(list->why, sizeof list->why, note);
        return;
    }
    FILE *f = read_stream(fd);
    std::string bytes, converted, why;
    if (!f || !read_all(f, bytes)) {
        const int error = errno;
        if (f) fclose(f);
        unreadable(list, strerror(error));
        return;
    }
    if (bytes.size() > LIST_MAX) {
        fclose(f);
        unreadable(list, "longer than 4 MiB, which no list of names is");
        return;
    }
    int reading = OD_TEXT_GB2312;
    if (!judge_text(bytes, &reading, &converted, why)) {
        fclose(f);
        unreadable(list, why);
        return;
    }
    list->reading = reading;
    if (reading == OD_TEXT_GB2312 || reading == OD_TEXT_BOTH) {
        rewind(f);
        list->list = f;
    } else {
        fclose(f);
    }
    if (reading != OD_TEXT_GB2312) {
        FILE *copy = copy_of(converted);
        if (!copy) {
            const int error = errno;
            if (list->list) fclose(list->list);
            list->list = nullptr;
            unreadable(list, std::string("no room for its converted copy: ") + strerror(error));
            return;
        }
        (reading == OD_TEXT_BOTH ? list->other : list->list) = copy;
    }
    list->status = OD_LIST_READ;
}
