// Runs od_parse_cmd_line on "door" followed by args, with a fresh control
// record and parser state: the tests of options that do not end the program.
#pragma once

#include "kit/board/cmdline.h"
#include "kit/odkit.h"

#include <string>
#include <vector>

inline void parse_command_line(std::vector<std::string> args)
{
    od_control = tODControl{};
    cmdline_state = CmdLineState{};
    args.insert(args.begin(), "door");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    od_parse_cmd_line(static_cast<int>(args.size()), argv.data());
}
