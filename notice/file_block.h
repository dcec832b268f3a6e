// Whole-block positional reads and writes on open files, and a regular
// file's length: what the JAM writer and the level history reader need of
// the base's files.
#pragma once

#include <cstddef>
#include <cstdint>

// length bytes at byte pos, all of them: 1 done, 0 short or failed.
int read_at(int fd, int64_t pos, void *data, size_t length);
int write_at(int fd, int64_t pos, const void *data, size_t length);
// Length of an open regular file, or -1 (not regular, or fstat failed).
int64_t file_length(int fd);
