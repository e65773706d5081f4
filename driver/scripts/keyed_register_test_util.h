// Test support for the built-in task scripts: a recording register that
// answers by what was asked (the operation with its data type, the tag of a
// tag query) rather than by the call's number, with the real script engine
// bound and the host's zone fixed at UTC+3.
#pragma once

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/json_task_test_support.h"
#include "driver/scripts/script_context_impl.h"
#include "driver/scripts/zone_scope_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {

using Plix10::FiscalPrinter::Testing::PropertyValue;
using Plix10::FiscalPrinter::Testing::ScenarioAnswer;

inline PropertyValue integer(int id, unsigned value) { return std::make_shared<Utils::IntegerProperty>(id, value); }
inline PropertyValue real(int id, double value) { return std::make_shared<Utils::DoubleProperty>(id, value); }
inline PropertyValue flag(int id, bool value) { return std::make_shared<Utils::BoolProperty>(id, value); }
inline PropertyValue text(int id, const std::wstring& value) {
  return std::make_shared<Utils::StringProperty>(id, value);
}
inline PropertyValue moment(int id, time_t value) { return std::make_shared<Utils::DateTimeProperty>(id, value); }

inline ScenarioAnswer outputs(std::vector<PropertyValue> values) { return ScenarioAnswer{std::move(values), 0, L""}; }
inline ScenarioAnswer failure(int code) { return ScenarioAnswer{{}, code, L""}; }

// A register that answers by what was asked, not by the call's number: the
// key is the operation with its data type (and the tag of a tag query);
// answers of one key are given out in turn, the last one for ever.
class KeyedRegisterTest : public JsonTaskTest {
 protected:
  KeyedRegisterTest() : previousFactory_(Scripts::setContextFactory(&Scripts::ScriptContext::make)) {}
  ~KeyedRegisterTest() override { Scripts::setContextFactory(previousFactory_); }

  void SetUp() override {
    JsonTaskTest::SetUp();
    zone_.emplace("XYZ-3");
    device.recorder.onCall = [this](const RecordedCall& call) {
      Plix10::FiscalPrinter::Testing::Scenario scenario;
      auto found = answers.end();
      for (const std::string& key : keysOf(call))
        if ((found = answers.find(key)) != answers.end()) break;
      if (found != answers.end() && !found->second.empty()) {
        size_t& turn = turns_[found->first];
        scenario.answer(call.operation, found->second[std::min(turn, found->second.size() - 1)]);
        ++turn;
      }
      device.recorder.setScenario(std::move(scenario));
    };
  }
  void TearDown() override {
    device.recorder.onCall = nullptr;
    zone_.reset();
  }

  // The keys that answer a call, the most particular first: a device query
  // is also told by its receipt type and then by its payment type.
  static std::vector<std::string> keysOf(const RecordedCall& call) {
    std::vector<std::string> keys{keyOf(call)};
    if (call.operation != "queryDeviceData" || !call.inputValue(LIBPLIX_PARAM_RECEIPT_TYPE)) return keys;
    const std::string receipt =
        keys.front() + "/" + std::to_string(call.inputValue(LIBPLIX_PARAM_RECEIPT_TYPE)->asInteger());
    keys.insert(keys.begin(), receipt);
    if (const Utils::Property* payment = call.inputValue(LIBPLIX_PARAM_PAYMENT_TYPE))
      keys.insert(keys.begin(), receipt + "/" + std::to_string(payment->asInteger()));
    return keys;
  }
  static std::string keyOf(const RecordedCall& call) {
    auto number = [&](int id) {
      const Utils::Property* value = call.inputValue(id);
      return value ? std::to_string(value->asInteger()) : std::string("-");
    };
    if (call.operation == "queryFNData") {
      std::string key = "fn/" + number(LIBPLIX_PARAM_FN_DATA_TYPE);
      if (call.inputValue(LIBPLIX_PARAM_FN_DATA_TYPE)->asInteger() == LIBPLIX_FNDT_TAG_VALUE)
        key += "/" + number(LIBPLIX_PARAM_TAG_NUMBER);
      return key;
    }
    if (call.operation == "queryDeviceData") return "device/" + number(LIBPLIX_PARAM_DATA_TYPE);
    if (call.operation == "beginReadRecords") return "records/" + number(LIBPLIX_PARAM_RECORDS_TYPE);
    return call.operation;
  }
  static std::string fn(int type) { return "fn/" + std::to_string(type); }
  static std::string tag(int number) { return fn(LIBPLIX_FNDT_TAG_VALUE) + "/" + std::to_string(number); }
  static std::string deviceData(int type) { return "device/" + std::to_string(type); }

  // "<code>: <result text or error text>" of one task through processJson.
  std::wstring runTask(const std::wstring& json) {
    if (handle.process(json) < 0) return std::to_wstring(handle.errorCode()) + L": " + handle.description();
    const std::vector<std::wstring> results = handle.results();
    return L"0: " + (results.empty() ? std::wstring() : results.front());
  }

  // A task its own check refuses with `want` ("501: …"), run and only validated alike.
  void expectRefused(const std::wstring& task, const std::wstring& want) {
    EXPECT_EQ(runTask(task), want) << task;
    EXPECT_EQ(handle.validate(task), -1) << task;
    EXPECT_EQ(std::to_wstring(handle.errorCode()) + L": " + handle.description(), want) << task;
  }

  std::vector<RecordedCall> callsOf(const std::string& operation) const {
    std::vector<RecordedCall> calls;
    for (const RecordedCall& call : deviceCalls())
      if (call.operation == operation) calls.push_back(call);
    return calls;
  }

  // The answers of every key start again from their first.
  void restartTurns() { turns_.clear(); }

  size_t count(const std::string& operation) const {
    size_t n = 0;
    for (const std::string& name : operations()) n += name == operation;
    return n;
  }

  std::map<std::string, std::vector<ScenarioAnswer>> answers;

 private:
  std::map<std::string, size_t> turns_;
  std::optional<Plix10::Testing::ZoneScope> zone_;
  Scripts::ContextFactory previousFactory_;
};

}  // namespace Plix10::FiscalPrinter::Tasks::Testing
