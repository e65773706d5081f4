/*
 * Answers the administrator question from the process's effective user id, read afresh on each
 * call through one shared stateless checker.
 */
#include <unistd.h>

#include "services/platform/admin_check.h"

namespace Plix10::Services {
namespace {

class EffectiveUserCheck : public AdminCheck {
 public:
  Result<bool> hasAdminPrivileges() const override { return geteuid() == 0; }
};

}  // namespace

std::shared_ptr<AdminCheck> systemAdminCheck() {
  static const std::shared_ptr<AdminCheck> check = std::make_shared<EffectiveUserCheck>();
  return check;
}

}  // namespace Plix10::Services
