// A task carried out by a script on the request's script context: the
// script checks the task, drives the device through the C interface on the
// same handle and returns the result.
#pragma once

#include <string>

#include "driver/frame/script_context.h"
#include "driver/scripts/task.h"

namespace Plix10::FiscalPrinter::Tasks {

class ScriptTask : public Task {
 public:
  explicit ScriptTask(Scripts::Context* context) : context_(context) {}

  // The script reaches the device through its context's own binding.
  void execute(void* handle) override;
  void parse(const Json::Value& task, bool validate) override;
  // Lets the JSON go once its text is written, before the script checks it.
  void parseReleasing(Json::Value& task, bool validate) override;
  std::wstring result() const override { return result_; }

 private:
  void read(const Json::Value& task);

  Scripts::Context* context_;  // not owned
  std::wstring type_;
  std::wstring taskText_;
  std::wstring result_;
};

}  // namespace Plix10::FiscalPrinter::Tasks
