// Helpers of the binding's tests: the fake driver's folders and an
// environment variable set for one test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Plix10::Services::Plix::Testing {

// The install folder of a fake driver variant ("full", "without_open", ...):
// its library lies in lib/libplix10.so.
inline std::string fakeDriverFolder(const std::string& variant) {
  const char* root = std::getenv("FAKEDRV_DIR");
  return std::string(root ? root : ".") + "/" + variant;
}

// Sets or clears a variable and puts the old value back when it goes.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::string name) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
  }
  ~ScopedEnvironment() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }
  void unset() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace Plix10::Services::Plix::Testing
