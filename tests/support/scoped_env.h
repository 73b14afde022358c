#pragma once
// An environment variable set for one scope. The tests' temporary folder
// (support/temp_dir.h) comes along: most tests that set a variable point it
// at one.
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace qm::test {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace qm::test
