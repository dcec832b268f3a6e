// Writes the files of a board for the demo and for test fixtures: a
// USERS.BBS of 1016-byte records, NOEDIT.TXT, an empty JAM base and a
// door.cfg.  Names are GB2312 or ASCII bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BoardUser {
    std::string name;        // stored length-prefixed, at most 35 bytes
    int32_t no_calls = 10;
    uint16_t msgs_posted = 0;
    int32_t uploads_k = 0;
    int32_t credit = 0;
    uint16_t security = 10;
    uint8_t sex = 1;
};

// One 1016-byte record; every field the door does not read is filled with a
// recognisable pattern so that tests can see it carried through.
std::string user_record(const BoardUser &user);
bool write_users_bbs(const std::string &path, const std::vector<BoardUser> &users);
// Lines joined with CR LF (and a final CR LF).
bool write_noedit(const std::string &path, const std::vector<std::string> &lines);
// NAME.jhr with a valid 1024-byte base header, empty NAME.jdt, NAME.jdx, NAME.jlr.
bool write_empty_jam_base(const std::string &base_path);
bool write_door_cfg(const std::string &path, const std::string &users_bbs,
                    const std::string &jam_name, const std::string &origin,
                    const std::string &address);
// The demo board: users, list, base and configuration in dir.
bool write_demo_board(const std::string &dir);
// The demo board's users (40 or more).
std::vector<BoardUser> demo_users(void);
