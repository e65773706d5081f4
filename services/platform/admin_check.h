// Whether the process runs with administrator rights: on Windows membership
// of the Administrators group, on Linux the effective user id 0.
#pragma once

#include <memory>

#include "services/platform/error.h"

namespace Plix10::Services {

class AdminCheck {
 public:
  virtual ~AdminCheck() = default;
  virtual Result<bool> hasAdminPrivileges() const = 0;
};

std::shared_ptr<AdminCheck> systemAdminCheck();

// A fixed answer, for tests.
class FixedAdminCheck : public AdminCheck {
 public:
  explicit FixedAdminCheck(Result<bool> answer) : answer_(std::move(answer)) {}
  Result<bool> hasAdminPrivileges() const override { return answer_; }

 private:
  Result<bool> answer_;
};

}  // namespace Plix10::Services
