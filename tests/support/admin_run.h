// Runs the built zevozivu-admin as a sysop would: in a directory, with a
// locale, its standard output and standard error kept apart.
#pragma once

#include <string>
#include <vector>

struct AdminRun {
    int status = -1;   // exit status, or -1 when it did not exit
    std::string out, err;
};

// Runs zevozivu-admin with args in dir under the locale lang ("" for none:
// LANG, LC_ALL and LC_CTYPE unset).  extra_env: more NAME=VALUE settings.
// wrapper: words put before the program (setpriv ..., strace ...).
AdminRun run_admin(const std::string &dir, const std::vector<std::string> &args,
                   const std::string &lang = "C.UTF-8",
                   const std::vector<std::string> &wrapper = {},
                   const std::vector<std::string> &extra_env = {});
// The lines of text (split at '\n'; a last line without one counted).
std::vector<std::string> split_lines(const std::string &text);
