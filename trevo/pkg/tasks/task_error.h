// The errors of the task engine: a processor's coded error, whose text is
// its description, and the fixed error of a task cut short by the service's
// end.
#pragma once

#include <cstdint>
#include <string>

#include "services/platform/error.h"

namespace Trevo::Tasks {

class TaskError : public Plix10::Services::ErrorValue {
 public:
  TaskError(int32_t code, std::string description) : code(code), description(std::move(description)) {}
  std::string text() const override { return description; }
  const int32_t code;
  const std::string description;
};

inline Plix10::Services::Error taskError(int32_t code, std::string description) {
  return std::make_shared<TaskError>(code, std::move(description));
}

// "задание прервано выключением сервиса", one fixed object.
const Plix10::Services::Error& ErrServiceStopped();

// Result codes the runners write.
inline constexpr int32_t kCodeUnknownMethod = -2147483647;
inline constexpr int32_t kCodeNotExecuted = -2147483646;
inline constexpr int32_t kCodeCancelled = -2147483645;

}  // namespace Trevo::Tasks
