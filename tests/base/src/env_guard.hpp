#pragma once
// Sets an environment variable for the lifetime of the guard, restoring it after.

#include <stdlib.h>

#include <optional>
#include <string>

namespace base_test {

struct EnvGuard {
  std::string name;
  std::optional<std::string> saved;

  // A null value unsets the variable.
  EnvGuard(std::string n, const char* value) : name(std::move(n)) {
    if (const char* old = ::getenv(name.c_str())) saved = old;
    if (value != nullptr) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~EnvGuard() {
    if (saved) {
      ::setenv(name.c_str(), saved->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
};

}  // namespace base_test
