// A variable of the environment that a test changes and puts back as it
// was when it goes: a test that leaves the driver's home unset would send
// every later test of its program to the caller's own $HOME.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace Plix10::Testing {

class ScopedVariable {
 public:
  explicit ScopedVariable(std::string name) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
  }
  ScopedVariable(std::string name, const std::string& value) : ScopedVariable(std::move(name)) { set(value); }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }
  void unset() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace Plix10::Testing
