// Writes the files of a board for the demo and for test fixtures: a
// USERS.BBS of 1016-byte records, NOEDIT.TXT, an empty JAM base and a
// door.cfg.  Names are GB2312 or ASCII bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the fields that the door reads sit in a user record.
namespace user_field {
constexpr size_t kRecordSize = 1016;
constexpr size_t kName = 0;          // length byte, then up to 35 bytes
constexpr size_t kNameWidth = 36;
constexpr size_t kCredit = 440;      // 32-bit signed
constexpr size_t kMsgsPosted = 448;  // 16-bit unsigned
constexpr size_t kSecurity = 450;    // 16-bit unsigned
constexpr size_t kNoCalls = 456;     // 32-bit signed
constexpr size_t kUploadsK = 468;    // 32-bit signed
constexpr size_t kSex = 961;         // 8-bit unsigned
}

struct BoardUser {
    std::string name;        // stored length-prefixed, at most 35 bytes
    int32_t no_calls = 10;
    uint16_t msgs_posted = 0;
    int32_t uploads_k = 0;
    int32_t credit = 0;
    uint16_t security = 10;
    uint8_t sex = 1;
};

// The filler byte at offset i of a record: never zero, and different at
// neighbouring offsets, so that a shifted or cleared byte shows.
uint8_t record_pattern_byte(size_t offset);
// One 1016-byte record; every field the door does not read is filled with a
// recognisable pattern so that tests can see it carried through.  A longer
// name is cut to 35 bytes.
std::string user_record(const BoardUser &user);
bool write_users_bbs(const std::string &path, const std::vector<BoardUser> &users);
// The security level of the first record of users_bbs whose stored name
// is name, byte for byte.  False when the file cannot be read or holds no
// such record; a damaged length byte counts as the field's 35 bytes.
bool read_user_security(const std::string &users_bbs, const std::string &name,
                        uint16_t *security);
// Generated user number index (from 0) of a large file: ASCII names
// "User NNNNNN", some GB2312 names, numbers derived from the index.
BoardUser generated_user(uint32_t index);
// Writes count generated users in large blocks (fast enough for 200,000).
bool write_generated_users(const std::string &path, uint32_t count);
// Lines joined with CR LF (and a final CR LF).
bool write_noedit(const std::string &path, const std::vector<std::string> &lines);
// The 1024-byte JAM base header of a new, empty base.
std::string jam_base_header(uint32_t date_created);
// NAME.jhr with a valid 1024-byte base header, empty NAME.jdt, NAME.jdx, NAME.jlr.
bool write_empty_jam_base(const std::string &base_path);
// The text of a door.cfg: a comment line and the door's four keyword lines.
std::string door_cfg_text(const std::string &users_bbs, const std::string &jam_name,
                          const std::string &origin, const std::string &address);
bool write_door_cfg(const std::string &path, const std::string &users_bbs,
                    const std::string &jam_name, const std::string &origin,
                    const std::string &address);
// The demo board: users, list, base and configuration in dir, its door.cfg
// naming the terminal the door starts on as the sysop's (SysopConsole).
bool write_demo_board(const std::string &dir);
// The demo board's users (40 or more).
std::vector<BoardUser> demo_users(void);
// The two names that the demo's NOEDIT.TXT protects.
std::vector<std::string> demo_protected_names(void);
// The demo's Origin and Address values.
extern const char *const kDemoOrigin;
extern const char *const kDemoAddress;
