// Shared pieces of the fuzz targets: a private working directory, inputs
// split into several files, whole-file reads and writes, and the checks
// that stop the run with a message when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stops the run (libFuzzer then saves the input) when cond is false.
#define FUZZ_CHECK(cond, what) \
    ((cond) ? (void)0 : fuzz_fail(__FILE__, __LINE__, #cond, what))
[[noreturn]] void fuzz_fail(const char *file, int line, const char *cond, const std::string &what);

// Makes a fresh temporary directory the current one, once per process, and
// returns its path.  Every target works in it with relative names.
const std::string &fuzz_workdir();
// Removes every file in the working directory (between inputs).
void fuzz_clear_workdir();

// The input cut at each "\n-8<-\n" into at most parts pieces; missing
// pieces are empty, and the last piece keeps any further markers.
std::vector<std::string> fuzz_split(const uint8_t *data, size_t size, size_t parts);
// The separator between the pieces, for writing seeds.
extern const char FUZZ_SEPARATOR[];

bool fuzz_write(const std::string &name, const std::string &bytes);
// The whole file, or empty when it cannot be read; exists tells which.
std::string fuzz_read(const std::string &name, bool *exists = nullptr);

// A fixed-size text field holds its terminating NUL.
void fuzz_check_terminated(const char *field, size_t size, const char *what);
#define FUZZ_CHECK_FIELD(field) fuzz_check_terminated(field, sizeof field, #field)
// Every text field of od_control, of the kit's held-back settings and of
// the door's own four settings is terminated within its size.
void fuzz_check_settings();
