// Where log lines go. Each line arrives in one write call, so a writer that
// serialises its writes never interleaves two lines.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/error.h"

namespace Nox::Logging {

using Plix10::Services::Error;

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Error write(std::string_view line) = 0;
  // Whether close() does something (files do, standard error never).
  virtual bool closable() const { return false; }
  virtual Error close() { return {}; }
};

std::shared_ptr<Writer> standardErrorWriter();
std::shared_ptr<Writer> discardWriter();

// Keeps the lines, for tests.
class MemoryWriter : public Writer {
 public:
  Error write(std::string_view line) override;
  bool closable() const override { return true; }
  Error close() override;
  std::vector<std::string> lines() const;
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool closed_ = false;
};

}  // namespace Nox::Logging
