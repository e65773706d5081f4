// Test support for the JSON task layer: a handle on the recording device,
// opened through the real C entry points, and readers of what a request
// leaves behind.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/recording_device_test_util.h"
#include "driver/scripts/json_tasks.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {

using Plix10::FiscalPrinter::Testing::RecordedCall;
using Plix10::FiscalPrinter::Testing::RecordingDeviceScope;
using Plix10::FiscalPrinter::Testing::Scenario;

// An opened handle on the recording device.
class OpenHandle {
 public:
  OpenHandle() {
    registerJsonTasks();
    if (libplix_create(&handle_) == 0) opened_ = libplix_open(handle_) == 0;
  }
  ~OpenHandle() {
    if (handle_ != nullptr) libplix_destroy(&handle_);
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;

  libplix_handle get() const { return handle_; }
  bool opened() const { return opened_; }
  FiscalPrinterHandle* live() const { return static_cast<FiscalPrinterHandle*>(handle_); }

  // Sets the task text and runs it; the C function's result.
  int process(const std::wstring& json) const {
    libplix_set_param_str(handle_, LIBPLIX_PARAM_JSON_DATA, json.c_str());
    return libplix_process_json(handle_);
  }
  int validate(const std::wstring& json) const {
    libplix_set_param_str(handle_, LIBPLIX_PARAM_JSON_DATA, json.c_str());
    return libplix_validate_json(handle_);
  }
  int errorCode() const { return libplix_error_code(handle_); }
  std::wstring description() const { return live()->errorDescription(); }
  // The output list as "id=value" texts, in order.
  std::vector<std::wstring> outputs() const {
    std::vector<std::wstring> texts;
    for (const Utils::Property* value : live()->outputProperties())
      texts.push_back(std::to_wstring(value->id()) + L"=" + value->asString());
    return texts;
  }
  // The task results of the output list, in order.
  std::vector<std::wstring> results() const {
    std::vector<std::wstring> texts;
    for (const Utils::Property* value : live()->outputProperties())
      if (value->id() == LIBPLIX_PARAM_JSON_DATA) texts.push_back(value->asString());
    return texts;
  }

 private:
  libplix_handle handle_ = nullptr;
  bool opened_ = false;
};

class JsonTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(handle.opened()); }

  // The device operations the requests made, without the requests' own
  // processJson and validateJson.
  std::vector<std::string> operations() const {
    std::vector<std::string> names;
    for (const RecordedCall& call : deviceCalls()) names.push_back(call.operation);
    return names;
  }
  std::vector<RecordedCall> deviceCalls() const {
    std::vector<RecordedCall> calls;
    for (const RecordedCall& call : device.recorder.calls())
      if (call.operation != "processJson" && call.operation != "validateJson") calls.push_back(call);
    return calls;
  }

  RecordingDeviceScope device;
  OpenHandle handle;
};

// "{"type":"methodCall","methodName":"<name>"}" with the params text, if any.
inline std::wstring methodCall(const std::wstring& name, const std::wstring& params = L"") {
  std::wstring task = L"{\"type\":\"methodCall\",\"methodName\":\"" + name + L"\"";
  if (!params.empty()) task += L",\"params\":" + params;
  return task + L"}";
}

}  // namespace Plix10::FiscalPrinter::Tasks::Testing
