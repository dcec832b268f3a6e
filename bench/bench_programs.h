// Where a benchmark finds the programs it runs: the build puts the door,
// the sysop's tool and the benchmarks in one directory, so a program is
// looked for beside the running benchmark, no path built in.
#pragma once

#include <climits>
#include <string>
#include <unistd.h>

inline std::string beside_this_program(const char *name)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string here = n > 0 ? std::string(self, (size_t)n) : std::string(".");
    const size_t slash = here.rfind('/');
    return (slash == std::string::npos ? std::string(".") : here.substr(0, slash)) + "/" + name;
}
