#pragma once
// A cut of a real header for the C and C++ tests: classes behind export macros and the
// methods their header declares with a comment above each.

#include <string_view>

namespace tarnwick_test {

// A cut of fmt's include/fmt/os.h (MIT, {fmt} contributors), its licence header kept.
constexpr std::string_view kFmtOs = R"(// Formatting library for C++ - optional OS-specific functionality
//
// Copyright (c) 2012 - present, Victor Zverovich and {fmt} contributors
// All rights reserved.
//
// For the license information refer to format.h.

#ifndef FMT_OS_H_
#define FMT_OS_H_

#include "format.h"

FMT_BEGIN_NAMESPACE
FMT_BEGIN_EXPORT

/// A reference to a null-terminated string.
template <typename Char> class basic_cstring_view {
 private:
  const Char* data_;

 public:
  /// Returns the pointer to a C string.
  auto c_str() const -> const Char* { return data_; }
};

// A file. Closed file is represented by a file object with descriptor -1.
class FMT_API file {
 private:
  int fd_;  // File descriptor.

 public:
  // Opens a file and constructs a file object representing this file.
  file(cstring_view path, int oflag);

  file(const file&) = delete;

  // Closes the file.
  void close();

  // Attempts to read count bytes from the file into the specified buffer.
  auto read(void* buffer, size_t count) -> size_t;

  void dup2(int fd);
};

struct FMT_API pipe {
  file read_end;
  file write_end;

  // Creates a pipe setting up read_end and write_end file objects for reading
  // and writing respectively.
  pipe();
};

class FMT_SO_VISIBILITY("default") format_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the memory page size.

auto getpagesize() -> long;

FMT_END_EXPORT
FMT_END_NAMESPACE

#endif  // FMT_OS_H_
)";

}  // namespace tarnwick_test
