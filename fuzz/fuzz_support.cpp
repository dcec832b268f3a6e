// Shared pieces of the fuzz targets; see fuzz_support.h.
#include "fuzz_support.h"
#include "kit/board/kit_values.h"

#include "kit/odkit.h"
#include "notice/door_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

// The extern declaration in the header gives this const array external linkage; on its own a
// namespace-scope const would be local to this file.
const char FUZZ_SEPARATOR[] = "\n-8<-\n";

void fuzz_fail(const char *file, int line, const char *cond, const std::string &what)
{
    fprintf(stderr, "%s:%d: invariant broken: %s\n  %s\n", file, line, cond, what.c_str());
    abort();
}

const std::string &fuzz_workdir()
{
    static std::string dir;
    // dir is set only after both mkdtemp and chdir succeed, so later calls skip the setup and
    // return the same path.
    if (dir.empty()) {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char name[] = "/tmp/zevozivu-fuzz-XXXXXX";
        if (!mkdtemp(name) || chdir(name) != 0) {
            perror("fuzz working directory");
            abort();
        }
        dir = name;
        // The environment's drop-file directories must not lead outside.
        for (const char *var : {"TASK", "RA", "QUICK", "PCB", "BBS"}) unsetenv(var);
    }
    return dir;
}

void fuzz_clear_workdir()
{
    // Must come before opendir: on a first call the current directory would otherwise still be the
    // one the run started in, and its files would be deleted.
    fuzz_workdir();
    DIR *d = opendir(".");
    if (!d) return;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // unlink refuses a directory, so whatever it cannot remove is tried as an empty directory.
        if (unlink(e->d_name) != 0) rmdir(e->d_name);
    }
    closedir(d);
}

std::vector<std::string> fuzz_split(const uint8_t *data, size_t size, size_t parts)
{
    // Built with an explicit size, so NUL bytes in the input are kept.
    std::string all(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> out;
    size_t at = 0;
    const size_t sep = strlen(FUZZ_SEPARATOR);
    // Stops one piece short, leaving the rest for the last. With parts 2, "a", marker, "b",
    // marker, "c" gives "a" and then "b", marker, "c" uncut.
    while (out.size() + 1 < parts) {
        size_t found = all.find(FUZZ_SEPARATOR, at);
        if (found == std::string::npos) break;
        out.push_back(all.substr(at, found - at));
        at = found + sep;
    }
    // When the input ends in a marker, at equals the size and substr gives an empty piece.
    out.push_back(all.substr(at));
    out.resize(parts);
    return out;
}

bool fuzz_write(const std::string &name, const std::string &bytes)
{
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::string fuzz_read(const std::string &name, bool *exists)
{
    std::ifstream f(name, std::ios::binary);
    // Tells whether the file opened, so an empty file gives true with an empty string.
    if (exists) *exists = static_cast<bool>(f);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void fuzz_check_terminated(const char *field, size_t size, const char *what)
{
    // memchr stays within size bytes, where strlen would run past an unterminated field.
    FUZZ_CHECK(memchr(field, 0, size) != nullptr, std::string(what) + " is not terminated");
}

void fuzz_check_settings()
{
    // The macro takes sizeof the field, so it fits only true arrays; a pointer would be measured
    // as the pointer itself.
    FUZZ_CHECK_FIELD(od_control.info_path);
    FUZZ_CHECK_FIELD(od_control.system_name);
    FUZZ_CHECK_FIELD(od_control.sysop_name);
    FUZZ_CHECK_FIELD(od_control.user_name);
    FUZZ_CHECK_FIELD(od_control.user_location);
    FUZZ_CHECK_FIELD(od_control.user_handle);
    FUZZ_CHECK_FIELD(od_control.user_reasonforchat);
    FUZZ_CHECK_FIELD(od_control.od_prog_name);
    FUZZ_CHECK_FIELD(od_control.od_logfile_name);
    FUZZ_CHECK_FIELD(od_control.od_swapping_path);
    FUZZ_CHECK_FIELD(od_control.od_disable_dtr);
    // May be null, and its bound is given by hand: 79 characters pass, while at 80 strnlen returns
    // 80 and the check fails.
    if (od_control.od_config_filename)
        FUZZ_CHECK(strnlen(od_control.od_config_filename, 80) < 80, "configuration file name over 79");
    FUZZ_CHECK_FIELD(kit_settings.sysop_name);
    FUZZ_CHECK_FIELD(kit_settings.system_name);
    FUZZ_CHECK_FIELD(kit_settings.door_dir);
    FUZZ_CHECK_FIELD(kit_settings.personality);
    FUZZ_CHECK_FIELD(JamName);
    FUZZ_CHECK_FIELD(users_full_path);
    FUZZ_CHECK_FIELD(Origin);
    FUZZ_CHECK_FIELD(Address);
}
