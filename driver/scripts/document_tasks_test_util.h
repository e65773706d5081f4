// Test support for the built-in tasks that print and register documents: the
// keyed recording register with readers of the parameters each operation got,
// as short texts a test compares whole.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/keyed_register_test_util.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {

// Bytes as "0A 1B …".
inline std::string hexBytes(const Utils::CmdBuf& bytes) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

// "id=value", with "~" for a value not to be printed; bytes in hex, texts in
// UTF-8, booleans as 1 and 0.
inline std::string describe(const Utils::Property& value) {
  std::string text = std::to_string(value.id()) + (value.isPrintable() ? "=" : "~");
  switch (value.type()) {
    case Utils::Property::TypeArray:
      return text + "[" + hexBytes(value.asArray()) + "]";
    case Utils::Property::TypeBool:
      return text + (value.asBool() ? "1" : "0");
    default:
      return text + Utils::Encodings::wstr_to_utf8(value.asString());
  }
}

// The expected form of inputsOf: "id=value" joined with spaces; a value not
// to be printed is marked "~" by a false third member.
struct SetValue {
  int id;
  std::string value;
  bool printable = true;
};
inline std::string sets(std::initializer_list<SetValue> values) {
  std::string text;
  for (const SetValue& v : values)
    text += (text.empty() ? "" : " ") + std::to_string(v.id) + (v.printable ? "=" : "~") + v.value;
  return text;
}

class DocumentTaskTest : public KeyedRegisterTest {
 protected:
  // The register's calls without the script run that made them.
  std::vector<RecordedCall> registerCalls() const {
    std::vector<RecordedCall> calls;
    for (const RecordedCall& call : deviceCalls())
      if (call.operation != "execDriverScript") calls.push_back(call);
    return calls;
  }
  std::vector<std::string> registerOperations() const {
    std::vector<std::string> names;
    for (const RecordedCall& call : registerCalls()) names.push_back(call.operation);
    return names;
  }
  // The calls of one operation, in order.
  std::vector<RecordedCall> callsOf(const std::string& operation) const {
    std::vector<RecordedCall> calls;
    for (const RecordedCall& call : registerCalls())
      if (call.operation == operation) calls.push_back(call);
    return calls;
  }
  // The inputs (and then the user values, with a "u") of the n-th call of an
  // operation, joined with spaces; "none" when there is no such call.
  std::string inputsOf(const std::string& operation, size_t n = 0) const {
    const std::vector<RecordedCall> calls = callsOf(operation);
    if (n >= calls.size()) return "none";
    std::string text;
    for (const PropertyValue& value : calls[n].input) text += (text.empty() ? "" : " ") + describe(*value);
    for (const PropertyValue& value : calls[n].user) text += (text.empty() ? "u" : " u") + describe(*value);
    return text;
  }
  // The bytes of one input of the n-th call of an operation.
  std::string bytesOf(const std::string& operation, int id, size_t n = 0) const {
    const std::vector<RecordedCall> calls = callsOf(operation);
    if (n >= calls.size() || !calls[n].inputValue(id)) return "none";
    return hexBytes(calls[n].inputValue(id)->asArray());
  }
  // Whether the operations were called in this order, others between them.
  bool calledInOrder(const std::vector<std::string>& names) const {
    const std::vector<std::string> all = registerOperations();
    size_t at = 0;
    for (const std::string& name : all)
      if (at < names.size() && name == names[at]) ++at;
    return at == names.size();
  }

  // Runs a driver script on the handle: "<code>: <result>".
  std::wstring script(const std::wstring& code) {
    libplix_set_param_str(handle.get(), LIBPLIX_PARAM_SCRIPT_CODE, code.c_str());
    if (libplix_exec_driver_script(handle.get()) < 0)
      return std::to_wstring(handle.errorCode()) + L": " + handle.description();
    std::vector<wchar_t> result(16384);
    libplix_get_param_str(handle.get(), LIBPLIX_PARAM_SCRIPT_RESULT, result.data(), static_cast<int>(result.size()));
    return L"0: " + std::wstring(result.data());
  }

  // A register whose fiscal storage runs the given format version.
  void ffd(unsigned version) {
    answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs({integer(LIBPLIX_PARAM_FFD_VERSION, version)})};
  }
  // A register without templates: the combined print is not offered.
  void withoutTemplates() { answers[deviceData(LIBPLIX_DT_SCRIPTS_INFO)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)}; }
};

}  // namespace Plix10::FiscalPrinter::Tasks::Testing
