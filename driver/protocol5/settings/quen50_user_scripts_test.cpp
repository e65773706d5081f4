/*
 * Checks how scripts are run and how stored values are read through them, with a simulated
 * register behind the device. A test first plants a canned reply for a script identifier, then
 * calls the device, and finally looks at the calls the model recorded to see which fields really
 * travelled.
 */
#include <gtest/gtest.h>

#include "driver/frame/operation_test_support.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using P5Sim::Bytes;
using P5Sim::bytesOf;
using Utils::CmdBuf;
using Utils::TestBytes::hex;

class UserScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override { device = &rig.start(); }
  // Planting a reply for the same identifier again replaces the earlier one, which lets one test
  // read two different values through "1002".
  void script(const std::string& id, P5Sim::Reply reply) {
    rig.model.with([&](P5Sim::RegisterState& s) { s.scripts.answers[id] = reply; });
  }
  // Returns a copy, so calls made later do not show up in a list already taken.
  std::vector<P5Sim::ScriptCall> calls() {
    return rig.model.with([](P5Sim::RegisterState& s) { return s.scripts.calls; });
  }

  LinkTest::ModelDevice rig;
  Quen50FiscalPrinter* device = nullptr;
};

TEST_F(UserScriptsTest, RunsAScriptAndAnswersItsFieldsInOrder) {
  // The first field contains the separator and the middle one is empty: neither may split, merge
  // or shift the fields.
  script("7", P5Sim::Reply::ok({bytesOf("a;b"), {}, bytesOf("c")}));
  const Fields answer = device->doRunUserScript("7", CmdBuf(), -1);
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0].asCString(), "a;b");
  EXPECT_EQ(answer[1].size(), 0u);
  EXPECT_EQ(answer[2].asCString(), "c");
  // The parameter travels unchanged, separators and escapes included.
  const CmdBuf parameter(std::vector<uint8_t>{0x00, ';', '~', 0xFF});
  device->doRunUserScript("7", parameter, 1000);
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, "7");
  EXPECT_FALSE(seen[0].parameter.has_value()) << "an empty parameter is no field";
  ASSERT_TRUE(seen[1].parameter.has_value());
  EXPECT_EQ(hex(*seen[1].parameter), "00 3B 7E FF");
}

TEST_F(UserScriptsTest, UnknownScriptIsTheMappedDriverError) {
  // The expected error is looked up in the driver's own mapping table, so the test follows that
  // table instead of repeating its number.
  int expected = 0;
  for (const ErrorMapping& row : deviceErrorMappings()) {
    if (row.deviceCode == P5Sim::ResultCode::kNoSuchScript) expected = row.error;
  }
  // Zero means the table has no row for this result, and the comparison below would then prove
  // nothing.
  ASSERT_NE(expected, 0);
  EXPECT_DRIVER_ERROR(device->doRunUserScript("nope", CmdBuf(), -1), expected, L"");
}

TEST_F(UserScriptsTest, ValuesKeptUnderAnIdAreReadWithScript1002) {
  // Only the first field is the value; the second shows that extra fields do no harm.
  script("1002", P5Sim::Reply::ok({bytesOf("012.50"), bytesOf("ignored")}));
  EXPECT_EQ(device->doReadUserNumberWithScript(0x8001).toString(), "12.5");
  // CP866 "Тест".
  script("1002", P5Sim::Reply::ok({Bytes{0x92, 0xA5, 0xE1, 0xE2}}));
  EXPECT_EQ(device->doReadUserStringWithScript(0x1234), L"Тест");
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& call : seen) EXPECT_EQ(call.id, "1002");
  // The identifier and an empty length, both little-endian.
  EXPECT_EQ(hex(seen[0].parameter.value_or(Bytes{})), "01 80 00 00");
  EXPECT_EQ(hex(seen[1].parameter.value_or(Bytes{})), "34 12 00 00");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
