/*
 * Checks the recording test device: it logs each operation with copies of its lists, and a JSON
 * scenario decides what the operation answers. The fixture joins one recorder to one device, and
 * the tests call operations directly, then read back the log, the output list or the error code.
 * Scenarios can be replaced midway while the log goes on.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/json_task_hook.h"
#include "driver/frame/recording_device_test_util.h"
#include "driver/params/property.h"

namespace Plix10::FiscalPrinter::Testing {
namespace {

// Gives the driver error code, or 0 when nothing was thrown. Other exception types pass through
// and fail the test.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Utils::Exception& error) {
    return error.code();
  }
  return 0;
}

class RecordingDeviceTest : public ::testing::Test {
 protected:
  ~RecordingDeviceTest() override {
    in.reset();
    out.reset();
  }
  // Declared before the device, which is built with it, and so destroyed after it.
  Recorder recorder;
  RecordingFiscalPrinter device{nullptr, Settings(), recorder};
  Utils::Properties in;
  Utils::Properties out;
  Utils::Properties user;
};

TEST_F(RecordingDeviceTest, RecordsEveryCallWithItsListsInOrder) {
  in.append(std::make_unique<Utils::StringProperty>(65604, L"Иванов", true, false));
  user.append(std::make_unique<Utils::IntegerProperty>(70000, 5, false, true));
  device.openShift(in, out, user);
  // The recorded input is inspected after this reset, so the recorder must have copied the list
  // during the call.
  in.reset();
  device.readModelFlags(in, out, user);
  user.reset();
  device.continuePrint(in, out, user);

  const std::vector<RecordedCall> calls = recorder.calls();
  ASSERT_EQ(recorder.operations(), (std::vector<std::string>{"openShift", "readModelFlags", "continuePrint"}));
  ASSERT_EQ(calls[0].input.size(), 1u);
  EXPECT_EQ(calls[0].input[0]->asString(), L"Иванов");
  EXPECT_TRUE(calls[0].input[0]->isPrintable());
  ASSERT_EQ(calls[0].user.size(), 1u);
  EXPECT_EQ(calls[0].user[0]->id(), 70000);
  EXPECT_TRUE(calls[0].user[0]->isUser());
  EXPECT_FALSE(calls[0].user[0]->isPrintable());
  EXPECT_TRUE(calls[1].input.empty());
  EXPECT_TRUE(calls[2].user.empty());
}

// Call numbers count per operation: the first beginReadRecords is the device's fifth call, yet
// matches "call": 1 and gives 401. Its second has no entry and falls to the default 11. For the
// status operation the numbered entry wins on call 3 alone.
TEST_F(RecordingDeviceTest, AnswersByCallNumberThenByOperationThenByDefault) {
  recorder.setScenario(Scenario::fromJson(R"({
      "default": {"error": 11},
      "answers": [
        {"operation": "getMarkingCodeValidationStatus", "outputs": [{"id": 1, "type": 2, "value": false}]},
        {"operation": "getMarkingCodeValidationStatus", "call": 3, "outputs": [{"id": 1, "type": 2, "value": true}]},
        {"operation": "beginReadRecords", "call": 1, "error": 401, "description": "занято"}]})"));
  std::vector<bool> ready;
  for (int i = 0; i < 4; ++i) {
    device.getMarkingCodeValidationStatus(in, out, user);
    ready.push_back(out.get(1)->asBool());
    // Clears the old answer, so get(1) cannot find the value of an earlier call.
    out.reset();
  }
  EXPECT_EQ(ready, (std::vector<bool>{false, false, true, false}));

  EXPECT_EQ(errorOf([&] { device.beginReadRecords(in, out, user); }), 401);
  EXPECT_EQ(errorOf([&] { device.beginReadRecords(in, out, user); }), 11);
  EXPECT_EQ(errorOf([&] { device.beep(in, out, user); }), 11);
}

TEST_F(RecordingDeviceTest, BaseOperationsRunTheBaseCodeUnlessTheScenarioNamesThem) {
  recorder.setScenario(Scenario::fromJson(R"({"default": {"error": 45}})"));
  // Tax without its inputs: the base code's own refusal, not the default.
  EXPECT_EQ(errorOf([&] { device.utilCalcTax(in, out, user); }), 8);
  // No JSON task layer is linked into this program: the base device says so.
  ASSERT_EQ(jsonTaskRunner(), nullptr);
  EXPECT_EQ(errorOf([&] { device.processJson(in, out, user); }), 11);

  // Naming the operation replaces its base code, so the missing inputs no longer matter.
  recorder.setScenario(Scenario::fromJson(R"({"answers": [{"operation": "utilCalcTax",
      "outputs": [{"id": 65700, "type": 4, "value": [1, 2], "subType": "vln"}]}]})"));
  EXPECT_EQ(errorOf([&] { device.utilCalcTax(in, out, user); }), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(dynamic_cast<const Utils::VLNProperty*>(out.get(65700)), nullptr);
  // Failed calls are logged too, and setScenario keeps the log.
  EXPECT_EQ(recorder.operations(), (std::vector<std::string>{"utilCalcTax", "processJson", "utilCalcTax"}));
}

// Refusal happens while parsing, so an unknown type 9 or subType "odd" surfaces before any
// operation runs.
TEST(RecordingScenario, TextThatIsNoScenarioIsRefused) {
  for (const char* text :
       {"", "[]", "{\"answers\": [{\"operation\": \"beep\", \"outputs\": [{\"id\": 1, \"type\": 9}]}]}",
        "{\"answers\": [{\"operation\": \"beep\", \"outputs\": [{\"id\": 1, \"type\": 4, "
        "\"value\": [1], \"subType\": \"odd\"}]}]}"}) {
    EXPECT_THROW(Scenario::fromJson(text), std::invalid_argument) << text;
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Testing
