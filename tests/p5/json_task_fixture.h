// The simulated register opened on its automatic model, with JSON tasks run
// through the shared library as a caller runs them.
#pragma once

#include <string>
#include <vector>

#include "tests/p5/model_register_fixture.h"

namespace P5Test {

class JsonTaskRegisterTest : public ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openAutomaticModel();
  }
  // "<code>: <answer>" of one task.
  std::wstring run(const std::wstring& task) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
    if (libplix_process_json(handle) < 0) return std::to_wstring(libplix_error_code(handle)) + L": " + errorText();
    std::vector<wchar_t> answer(65536);
    libplix_get_param_str(handle, LIBPLIX_PARAM_JSON_DATA, answer.data(), static_cast<int>(answer.size()));
    return L"0: " + std::wstring(answer.data());
  }
};

}  // namespace P5Test
