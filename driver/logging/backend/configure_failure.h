// The back end's configuration failure: a bad pattern, an unknown appender or
// layout type, a category that names an undefined appender.
#pragma once

#include <stdexcept>
#include <string>

namespace Plix10::LogBackend {

class ConfigureFailure : public std::runtime_error {
 public:
  explicit ConfigureFailure(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace Plix10::LogBackend
