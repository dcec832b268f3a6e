// Writes the files of a board: USERS.BBS records, NOEDIT.TXT, an empty JAM
// base and door.cfg, for the demo board and for test fixtures.  Strings in
// this file are GB2312 (the compiler's execution character set).
#include "tools/board_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

// Builds each board file as raw bytes and writes it out, returning false on failure. A BoardUser
// becomes a 1016-byte record in fill_record, which lays the known fields over a pattern; short
// user lists are joined into one string first, while large generated ones go out block by block.
// read_user_security finds a level by the same offsets, so a change to the layout in user_field
// reaches writer and reader together. write_demo_board combines the writers to fill one directory.
const char *const kDemoOrigin = "演示站 Demo Board";
const char *const kDemoAddress = "6:700/100";

namespace {

constexpr size_t kNameMax = user_field::kNameWidth - 1;
constexpr size_t kJamHeaderSize = 1024;
constexpr uint32_t kGeneratedBlock = 1024;   // records per write

// Stores the low width bytes of value, lowest byte first, whatever the host's byte order: 300 at
// width 2 becomes 0x2C 0x01. Higher bytes are dropped, and the caller must have width bytes free
// at the target.
void put_le(char *at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A length-prefixed string field of the given total width.
void put_pstring(char *at, size_t width, const std::string &text)
{
    // One byte of the width goes to the length, so longer text is cut to width - 1 bytes. Bytes
    // after the text are left as they were: "Beijing" in a field of 26 sets the length 7 and seven
    // letters, and the other 18 bytes keep the pattern.
    size_t length = text.size() < width - 1 ? text.size() : width - 1;
    at[0] = static_cast<char>(length);
    memcpy(at + 1, text.data(), length);
}

// The block is computed on the first call and shared by every later one, so callers copy from it
// and never write to it. This spares generated files 1016 computations per record.
const char *pattern_block(void)
{
    static char block[user_field::kRecordSize];
    static bool made = false;
    if (!made) {
        for (size_t i = 0; i < sizeof block; ++i)
            block[i] = static_cast<char>(record_pattern_byte(i));
        made = true;
    }
    return block;
}

// Fills rec (kRecordSize bytes) for user.  Besides the fields the door
// reads, a few carried-through strings get plausible contents; the rest
// keeps the pattern.
void fill_record(char *rec, const BoardUser &user)
{
    using namespace user_field;
    // The pattern has to go in first, because it covers the whole record and would wipe any field
    // already set. It also clears whatever an earlier user left in a reused buffer.
    memcpy(rec, pattern_block(), kRecordSize);
    put_pstring(rec + kName, kNameWidth, user.name.substr(0, kNameMax));
    put_pstring(rec + 36, 26, "Beijing");          // Location
    put_pstring(rec + 425, 9, "12-01-26");         // LastDate
    put_pstring(rec + 887, 9, "03-15-24");         // FirstDate
    // The cast to unsigned keeps the two's complement bits, so a credit of -1 is stored as four
    // 0xFF bytes.
    put_le(rec + kCredit, static_cast<uint32_t>(user.credit), 4);
    put_le(rec + kMsgsPosted, user.msgs_posted, 2);
    put_le(rec + kSecurity, user.security, 2);
    put_le(rec + kNoCalls, static_cast<uint32_t>(user.no_calls), 4);
    put_le(rec + kUploadsK, static_cast<uint32_t>(user.uploads_k), 4);
    rec[kSex] = static_cast<char>(user.sex);
}

// The modes a board gives its files, whatever the umask: the user file and
// the JAM base belong to the board's user and group alone (JAM's lock is a
// read lock, which anybody who may read the base could hold for good); the
// sysop's settings files may be read by all but written by their owner
// alone, or the door does not use them.
constexpr mode_t kBoardDataMode = 0660;
constexpr mode_t kSettingsMode = 0644;

bool write_file(const std::string &path, const std::string &bytes, mode_t mode)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The mode is set on the open file, so it also applies to a file that already existed and is
    // not narrowed by the umask.
    ok = fchmod(fileno(f), mode) == 0 && ok;
    // fclose stands first so that the stream is closed even after an earlier failure. Its result
    // counts because buffered bytes may reach the disk only here. A failed write can leave a
    // partial file behind.
    return fclose(f) == 0 && ok;
}

}  // namespace

uint8_t record_pattern_byte(size_t offset)
{
    // The remainder is 0 to 254, so adding 1 gives 1 to 255 and never zero. Offsets 0 and 1 give
    // 12 and 49; as 37 and 255 share no factor, values repeat only after 255 offsets.
    return static_cast<uint8_t>(1 + (offset * 37 + 11) % 255);
}

std::string user_record(const BoardUser &user)
{
    std::string rec(user_field::kRecordSize, '\0');
    fill_record(rec.data(), user);
    return rec;
}

bool write_users_bbs(const std::string &path, const std::vector<BoardUser> &users)
{
    std::string bytes;
    bytes.reserve(users.size() * user_field::kRecordSize);
    for (const BoardUser &u : users) bytes += user_record(u);
    return write_file(path, bytes, kBoardDataMode);
}

// Reads record by record and stops at the first match. On false, *security is left untouched, and
// a name of more than 35 bytes can never match.
bool read_user_security(const std::string &users_bbs, const std::string &name,
                        uint16_t *security)
{
    FILE *f = fopen(users_bbs.c_str(), "rb");
    if (!f) return false;
    char rec[user_field::kRecordSize];
    bool found = false;
    // Only whole records count: a shorter piece at the end of the file ends the search.
    while (!found && fread(rec, 1, sizeof rec, f) == sizeof rec) {
        // The cast matters where char is signed: a length byte of 200 would otherwise turn into a
        // huge size_t.
        size_t length = static_cast<uint8_t>(rec[user_field::kName]);
        if (length > kNameMax) length = kNameMax;
        if (name.size() != length || memcmp(rec + user_field::kName + 1, name.data(), length) != 0)
            continue;
        // Read as unsigned bytes, so that a low byte of 0x80 or more is not sign-extended into the
        // high one.
        const auto *level = reinterpret_cast<const uint8_t *>(rec + user_field::kSecurity);
        *security = static_cast<uint16_t>(level[0] | level[1] << 8);
        found = true;
    }
    fclose(f);
    return found;
}

// Depends on index alone, so the same count always gives the same users. Index 10 gives "User
// 000010" with 12 calls, 10 messages, 1310 KB, credit 170, level 10 and sex 2. Names and levels
// both follow index % 5, so every GB2312 name has level 200.
BoardUser generated_user(uint32_t index)
{
    static const uint16_t levels[] = {10, 20, 50, 100, 200};
    char name[40];
    // Every fifth name is GB2312, so searches meet both kinds of text.
    if (index % 5 == 4)
        snprintf(name, sizeof name, "%s%06u", "用户", static_cast<unsigned>(index));
    else
        snprintf(name, sizeof name, "User %06u", static_cast<unsigned>(index));
    BoardUser u;
    u.name = name;
    u.no_calls = static_cast<int32_t>(2 + index % 4000);
    u.msgs_posted = static_cast<uint16_t>(index % 900);
    u.uploads_k = static_cast<int32_t>((index * 131) % 500000);
    u.credit = static_cast<int32_t>((index * 17) % 10000);
    u.security = levels[index % 5];
    u.sex = static_cast<uint8_t>(index % 7 == 3 ? 2 : 1);
    return u;
}

bool write_generated_users(const std::string &path, uint32_t count)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // One block of 1024 * 1016 bytes is reused for the whole file, so memory use does not grow
    // with count.
    std::vector<char> block(kGeneratedBlock * user_field::kRecordSize);
    bool ok = true;
    for (uint32_t done = 0; ok && done < count;) {
        // The subtraction cannot wrap, as the loop runs only while done < count. A count of 2500
        // is written as 1024, 1024 and 452 records; a count of 0 leaves an empty file and
        // succeeds.
        uint32_t n = count - done < kGeneratedBlock ? count - done : kGeneratedBlock;
        for (uint32_t i = 0; i < n; ++i)
            fill_record(block.data() + i * user_field::kRecordSize, generated_user(done + i));
        size_t bytes = n * user_field::kRecordSize;
        ok = fwrite(block.data(), 1, bytes, f) == bytes;
        done += n;
    }
    return fclose(f) == 0 && ok;
}

bool write_noedit(const std::string &path, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    return write_file(path, text, kSettingsMode);
}

std::string jam_base_header(uint32_t date_created)
{
    std::string hdr(kJamHeaderSize, '\0');
    memcpy(hdr.data(), "JAM", 4);                // signature with its zero byte
    put_le(hdr.data() + 4, date_created, 4);     // DateCreated
    put_le(hdr.data() + 8, 0, 4);                // ModCounter
    put_le(hdr.data() + 12, 0, 4);               // ActiveMsgs
    put_le(hdr.data() + 16, 0xFFFFFFFFu, 4);     // PasswordCRC: none
    put_le(hdr.data() + 20, 1, 4);               // BaseMsgNum
    return hdr;                                  // 1000 reserved zero bytes follow
}

bool write_empty_jam_base(const std::string &base_path)
{
    bool ok = write_file(base_path + ".jhr",
                         jam_base_header(static_cast<uint32_t>(time(nullptr))), kBoardDataMode);
    // Each file is attempted even after a failure, since the call stands before && ok. Existing
    // files are truncated, so running this on a base in use discards its messages.
    for (const char *ext : {".jdt", ".jdx", ".jlr"})
        ok = write_file(base_path + ext, "", kBoardDataMode) && ok;
    return ok;
}

// The values are inserted as given, so none may contain a line break: the rest would become a line
// of its own.
std::string door_cfg_text(const std::string &users_bbs, const std::string &jam_name,
                          const std::string &origin, const std::string &address)
{
    return "; The security level door: the board's user file, the JAM base for\n"
           "; notices, and the origin line of each notice.\n"
           "USERS_BBS_Name  " + users_bbs + "\n"
           "JAMName         " + jam_name + "\n"
           "Origin          " + origin + "\n"
           "Address         " + address + "\n";
}

bool write_door_cfg(const std::string &path, const std::string &users_bbs,
                    const std::string &jam_name, const std::string &origin,
                    const std::string &address)
{
    return write_file(path, door_cfg_text(users_bbs, jam_name, origin, address), kSettingsMode);
}

std::vector<BoardUser> demo_users(void)
{
    // name, calls, messages, upload KB, credit, level, sex
    return {
        {"Sysop", 1520, 873, 254300, 5000, 255, 1},
        {"张伟", 342, 56, 12040, 300, 100, 1},
        {"王芳", 128, 17, 880, 50, 50, 1},
        {"John Smith", 77, 9, 4096, 120, 50, 1},
        {"李娜", 215, 44, 7300, 210, 50, 2},
        {"Guest", 4803, 0, 0, 0, 10, 1},
        {"刘洋", 56, 3, 0, 0, 20, 1},
        {"Tom", 1, 0, 0, 0, 10, 1},
        {"陈静", 390, 120, 33800, 800, 100, 1},
        {"Alexander Montgomery Worthington Jr", 12, 1, 150, 0, 20, 1},
        {"杨磊", 88, 21, 2100, 60, 50, 1},
        {"Mary Johnson", 61, 14, 560, 30, 50, 1},
        {"赵敏", 19, 2, 0, 0, 20, 1},
        {"黄晓明", 244, 35, 9800, 400, 100, 1},
        {"Al", 5, 0, 0, 0, 10, 1},
        {"周杰", 133, 28, 15200, 250, 100, 1},
        {"Li Wei", 47, 6, 320, 10, 20, 1},
        {"吴刚", 902, 310, 120500, 2000, 200, 1},
        {"徐丽", 35, 4, 40, 0, 20, 1},
        {"Zhang San", 22, 0, 0, 0, 20, 1},
        {"孙悦", 71, 11, 1900, 90, 50, 1},
        {"上海浦东新区第一中学计算机兴趣小组", 530, 96, 41000, 1500, 100, 1},
        {"马超", 14, 1, 0, 0, 20, 1},
        {"Bob Lee", 299, 80, 23000, 700, 100, 1},
        {"朱红", 9, 0, 0, 0, 10, 1},
        {"胡斌", 160, 33, 5100, 150, 50, 1},
        {"Chris Wong", 410, 150, 61000, 1200, 150, 1},
        {"郭靖", 3, 0, 0, 0, 10, 1},
        {"老王 Wang", 66, 8, 700, 20, 50, 1},
        {"林峰", 185, 40, 8800, 330, 100, 1},
        {"David Chen", 27, 2, 90, 0, 20, 1},
        {"何晴", 54, 10, 1200, 40, 50, 1},
        {"欧阳修远", 621, 205, 77000, 1800, 150, 1},
        {"Frank Liu", 2, 0, 0, 0, 10, 1},
        {"高翔", 99, 19, 3300, 100, 50, 1},
        {"Grace Ho", 143, 37, 6400, 220, 100, 1},
        {"罗勇", 31, 5, 200, 0, 20, 1},
        {"郑爽", 8, 0, 0, 0, 10, 1},
        {"Eve", 1240, 512, 99000, 3100, 200, 1},
        {"梁朝伟", 76, 12, 2500, 70, 50, 1},
        {"韩梅梅", 45, 7, 610, 25, 50, 1},
        {"SysOp Helper", 808, 260, 88000, 2400, 200, 1},
    };
}

// Both names must stay spelled as in demo_users, or the list would protect nobody on the demo
// board. One is ASCII and one GB2312.
std::vector<std::string> demo_protected_names(void)
{
    return {"Guest", "王芳"};
}

bool write_demo_board(const std::string &dir)
{
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    bool ok = write_users_bbs(dir + "/USERS.BBS", demo_users());
    ok = write_noedit(dir + "/NOEDIT.TXT", demo_protected_names()) && ok;
    ok = write_empty_jam_base(dir + "/NOTICES") && ok;
    // The sysop starts the demo on his own terminal: the door is told that
    // it is his console (the local screen, the status line, his keys).
    ok = write_file(dir + "/door.cfg",
                    door_cfg_text("USERS.BBS", "NOTICES", kDemoOrigin, kDemoAddress) +
                        "; Started by the sysop on his own terminal: his console.\n"
                        "SysopConsole    Yes\n",
                    kSettingsMode) && ok;
    return ok;
}
