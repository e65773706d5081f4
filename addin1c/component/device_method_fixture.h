// The component opened on the fake driver, with short ways to script the
// fake's answers for one device method and to read the tasks it was sent.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "addin1c/component/component_fixture.h"
#include "driver/capi/libplix10.h"

namespace Quen::Component1C::FiscalPrinter::Testing {

// An operation's script key that holds only for that selector value.
inline std::string when(const char* operation, int selector, int value) {
  // Joins the parts as "operation:selector=value"; selector 5 with value 3 on query_data would
  // give "query_data:5=3". This lets one test script different answers for different kinds of the
  // same query.
  return std::string(operation) + ":" + std::to_string(selector) + "=" + std::to_string(value);
}
inline std::string whenQuery(int dataType) { return when("query_data", LIBPLIX_PARAM_DATA_TYPE, dataType); }
inline std::string whenFnQuery(int fnDataType) { return when("fn_query_data", LIBPLIX_PARAM_FN_DATA_TYPE, fnDataType); }

// A method's further arguments, after the device ID.
inline Json::Value args(std::initializer_list<Json::Value> list) {
  // Starts as an array, so an empty list still gives [] and not null.
  Json::Value out(Json::arrayValue);
  for (const auto& v : list) out.append(v);
  return out;
}

// Base for tests of methods that need an open device. Each test starts with one valid ID in m_id
// and a fake whose record holds nothing from the opening, scripts the answers it needs, calls
// run() and then reads tasks().
class DeviceMethodTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    m_id = open();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an empty
    // ID.
    ASSERT_FALSE(m_id.empty());
    // Must follow open(): it clears the calls made while connecting, so that counts and tasks()
    // show only what the tested method did.
    m_fake.reset();
  }

  // Looks up a control function of the fake by its name. The callers take F from the function's
  // declaration, so a changed signature shows up at compile time; the name in quotes must be kept
  // equal by hand.
  template <class F>
  F control(const char* name) const {
    return m_fake.control<F>(name);
  }
  void outputInt(const std::string& op, int param, unsigned value) {
    control<decltype(&fakedrv_script_output_int)>("fakedrv_script_output_int")(op.c_str(), param, value);
  }
  void outputBool(const std::string& op, int param, bool value) {
    control<decltype(&fakedrv_script_output_bool)>("fakedrv_script_output_bool")(op.c_str(), param, value);
  }
  void outputDouble(const std::string& op, int param, double value) {
    control<decltype(&fakedrv_script_output_double)>("fakedrv_script_output_double")(op.c_str(), param, value);
  }
  void outputStr(const std::string& op, int param, const wchar_t* value) {
    control<decltype(&fakedrv_script_output_str)>("fakedrv_script_output_str")(op.c_str(), param, value);
  }
  void outputDateTime(const std::string& op, int param, int y, int mo, int d, int h, int mi, int s) {
    control<decltype(&fakedrv_script_output_datetime)>("fakedrv_script_output_datetime")(op.c_str(), param, y, mo, d, h,
                                                                                         mi, s);
  }
  void fail(const std::string& op, int code, const wchar_t* text) {
    control<decltype(&fakedrv_script_error)>("fakedrv_script_error")(op.c_str(), code, text);
  }
  // Fails one particular run of an operation, where fail() names no run; useful when a method
  // repeats the operation.
  void failRun(const std::string& op, int run, int code, const wchar_t* text) {
    control<decltype(&fakedrv_script_error_at)>("fakedrv_script_error_at")(op.c_str(), run, code, text);
  }
  void jsonResult(const wchar_t* type, const wchar_t* result) {
    control<decltype(&fakedrv_set_json_result)>("fakedrv_set_json_result")(type, result);
  }
  // Sets the answer for one run of a task type, for methods that send the same type more than
  // once.
  void jsonResultAt(const wchar_t* type, int run, const wchar_t* result) {
    control<decltype(&fakedrv_set_json_result_at)>("fakedrv_set_json_result_at")(type, run, result);
  }
  void addRecord(int type) { control<decltype(&fakedrv_add_record)>("fakedrv_add_record")(type); }
  void recordInt(int param, unsigned value) {
    control<decltype(&fakedrv_record_int)>("fakedrv_record_int")(param, value);
  }
  void recordDouble(int param, double value) {
    control<decltype(&fakedrv_record_double)>("fakedrv_record_double")(param, value);
  }
  void recordsEndWith(int type, int code, const wchar_t* text) {
    control<decltype(&fakedrv_records_end_with)>("fakedrv_records_end_with")(type, code, text);
  }

  // The tasks sent, parsed, in order.
  std::vector<Json::Value> tasks() const {
    // The closing space is part of the match: without it, a parameter whose number merely begins
    // with the same digits would be taken for a task too.
    const std::string prefix = "set_param_str " + std::to_string(LIBPLIX_PARAM_JSON_DATA) + " ";
    std::vector<Json::Value> out;
    // Calls are kept in the order they were made, so tasks().at(0) is the first task sent since
    // the last reset.
    for (const auto& c : m_fake.calls())
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(parseJson(c.substr(prefix.size())));
    return out;
  }
  // The method's answer: [result, the device ID, further parameters...].
  Json::Value run(const std::wstring& method, Json::Value arguments) {
    // Puts the device ID first, as the device methods expect, and takes the parameter count from
    // the finished array: one further argument makes a count of 2, and the answer then has that
    // argument at index 2.
    Json::Value params(Json::arrayValue);
    params.append(m_id);
    for (const auto& a : arguments) params.append(a);
    return call(method, writeJson(params), static_cast<long>(params.size()));
  }

  std::string m_id;
};

}  // namespace Quen::Component1C::FiscalPrinter::Testing
