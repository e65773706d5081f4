// What the component's tests share: the fake driver as the component's
// driver library, a host allocator that keeps account of its blocks, and
// method calls in JSON through the flat functions.
#pragma once
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "addin1c/component/plix10_1c.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/text_conversions.h"
#include "fake_driver_library.h"
#include "tests/host1c/recording_memory_manager.h"

namespace Quen::Component1C::FiscalPrinter::Testing {

inline const std::string kFakeFolder = std::string(PLIX_FAKE_DRIVER_ROOT) + "/full";

// Parse errors are dropped, so a malformed text shows up only as a value that differs from the
// expected one.
inline Json::Value parseJson(const std::string& text) {
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &parsed, &errors);
  return parsed;
}

// The empty indentation keeps the text on one line.
inline std::string writeJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

class ComponentTest : public ::testing::Test {
 protected:
  // Set before the suite's first test, so that the variable is in place when a component looks for
  // its driver.
  static void SetUpTestSuite() { setenv("PLIX10_INSTALL_DIR", kFakeFolder.c_str(), 1); }

  // A failed assertion here skips the test body but not TearDown, which is why TearDown checks
  // m_component.
  void SetUp() override {
    ASSERT_TRUE(m_fake.loaded());
    ASSERT_EQ(ClGetClassObject(L"QUEN_KKT_1C_V10_X", &m_component), 1);
    ClInit(m_component, nullptr);
    // What the test counts starts after the component read the defaults.
    m_fake.reset();
  }
  void TearDown() override {
    if (m_component) ClDestroyObject(&m_component);
  }

  // The void pointer is first cast to the interface and only then down to the class, so the
  // compiler can adjust the address if the base does not lie at its start.
  Plix1C& object() { return *static_cast<Plix1C*>(static_cast<IComponentBase*>(m_component)); }

  // [result, parameter 0, ...] of one call, and the call's own result.
  Json::Value call(const std::wstring& method, const std::string& params, long count, bool* called = nullptr) {
    long number = ClFindMethod(m_component, method.c_str());
    // The extra zero character ends the text even when the buffer is filled.
    std::vector<wchar_t> out(PLIX10_1C_RESULT_CHARS + 1, L'\0');
    std::wstring wide = Utils::utf8ToWstr(params);
    bool result = ClCallAsFunc(m_component, number, out.data(), wide.c_str(), count);
    if (called) *called = result;
    std::string text = Utils::wstrToUtf8(out.data());
    EXPECT_FALSE(text.empty());
    // The answer is expected to end with a line feed.
    EXPECT_EQ(text.back(), '\n');
    return parseJson(text);
  }
  // GetLastError returns the code and writes the description into its parameter, hence items 0 and
  // 1.
  std::pair<int, std::string> lastError() {
    Json::Value answer = call(L"GetLastError", "[\"\"]", 1);
    return {answer[0].asInt(), answer[1].asString()};
  }
  // Gives the device id from parameter 0, or empty text when the call answered false.
  std::string open() {
    Json::Value answer = call(L"Open", "[\"\"]", 1);
    return answer[0].asBool() ? answer[1].asString() : std::string();
  }
  // Built as JSON so that quotes and backslashes in a value are escaped.
  void setParameter(const std::string& name, const std::string& value) {
    Json::Value params(Json::arrayValue);
    params.append(name);
    params.append(value);
    call(L"SetParameter", writeJson(params), 2);
  }
  bool logHas(const std::string& line) const {
    for (const auto& l : m_fake.logLines())
      if (l == line) return true;
    return false;
  }

  FakeDriverLibrary m_fake{kFakeFolder};
  void* m_component = nullptr;
};

}  // namespace Quen::Component1C::FiscalPrinter::Testing
