// The "methodCall" JSON task: one C function of the method table called by
// name with typed parameters from the task; its output parameters come back
// as JSON. Needs no script engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/params/property.h"
#include "driver/scripts/exchange_file.h"
#include "driver/scripts/method_call_table.h"
#include "driver/scripts/task.h"

namespace Plix10::FiscalPrinter::Tasks {

class MethodCall : public Task {
 public:
  // Sets the parameters in task order, calls the function, builds the result
  // from the output list, then throws the call's error if it failed.
  void execute(void* handle) override;
  // Finds the function and reads the parameters; a file parameter takes the
  // exchange file for the life of the task. `validate` is not used.
  void parse(const Json::Value& task, bool validate) override;
  std::wstring result() const override { return result_; }

 private:
  void readParameter(const Json::Value& element, const std::wstring& path);
  void readFileParameter(const Json::Value& element);
  static Json::Value resultValue(const Utils::Property& property);

  MethodCallEntry entry_ = nullptr;
  std::vector<std::unique_ptr<Utils::Property>> params_;
  std::wstring result_;
  bool hasFile_ = false;
  bool fileIsOutput_ = false;
  std::optional<ExchangeFileLock> exchangeLock_;
};

}  // namespace Plix10::FiscalPrinter::Tasks
