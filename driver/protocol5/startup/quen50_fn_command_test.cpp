/*
 * Checks the fiscal storage's pass-through at two levels, the direct runFNCommand and the
 * property-based runFnCommand, and then the GUID parser guidToArray. The fixture starts a
 * simulated register that records each storage command it receives, so tests compare both the
 * answer and what was really sent. Refusals are set by command byte before the command is run. The
 * GUID tests need no device.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_test_support.h"
#include "driver/params/array_property.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/model_device_test_support.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using P5Sim::Bytes;
using Utils::CmdBuf;

CmdBuf bytes(std::initializer_list<uint8_t> list) { return CmdBuf(std::vector<uint8_t>(list)); }
Bytes raw(const CmdBuf& buffer) { return buffer.buffer(); }

class FnCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { device = &rig.start(); }
  // Drops what the test put into the inputs and what the device appended to the outputs; the user
  // properties are never filled here.
  ~FnCommandTest() override {
    in.reset();
    out.reset();
  }
  // Returns a copy of the record, so the list a test examines does not change while later commands
  // run.
  std::vector<P5Sim::FnCall> calls() {
    return rig.model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.calls; });
  }
  // Sets the result code for one storage command. With kSuccess the command does not fail but
  // answers without fields.
  void refuse(uint8_t fnCommand, uint16_t code) {
    rig.model.with([&](P5Sim::RegisterState& s) { s.fiscalStorage.errors[fnCommand] = code; });
  }
  // Appends and does not replace: a second call leaves two command buffers, of which the operation
  // takes the last.
  void input(const CmdBuf& command) {
    in.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, command));
  }
  CmdBuf answer() const {
    const Utils::Property* value = out.get(LIBPLIX_PARAM_ANSWER_BUFFER);
    // The one-byte marker tells a missing answer property from an empty answer: the first has size
    // 1, the second size 0.
    return value ? value->asArray() : CmdBuf(bytes({0xEE}));
  }

  LinkTest::ModelDevice rig;
  Quen50FiscalPrinter* device = nullptr;
  Utils::Properties in, out, user;
};

TEST_F(FnCommandTest, StorageCommandsPassThroughWithTheirDataAsOneField) {
  const P5Sim::RegisterState state = rig.model.state();
  // The first answer field comes back as it is, without decoding.
  EXPECT_EQ(raw(device->runFNCommand(0x30, CmdBuf())), state.fiscalStorage.statusBlock());
  // The data carries the field separator and the escape byte unchanged.
  const CmdBuf data = bytes({0x01, ';', '~'});
  refuse(0x43, P5Sim::ResultCode::kSuccess);  // an empty answer: no field at all
  EXPECT_EQ(device->runFNCommand(0x43, data).size(), 0u);
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].command, 0x30);
  EXPECT_TRUE(seen[0].data.empty());
  EXPECT_EQ(seen[1].command, 0x43);
  EXPECT_EQ(seen[1].data, raw(data));
}

TEST_F(FnCommandTest, OperationAnswersTheStorageBlock) {
  // Registration 1, tag 1048 (0x0418): the record the storage keeps.
  input(bytes({0x44, 0x01, 0x18, 0x04}));
  in.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_COMMAND_BUFFER, bytes({0x31})));
  device->runFnCommand(in, out, user);
  // The last command buffer counts.
  ASSERT_EQ(calls().size(), 1u);
  // Only 0x31 was sent; the 0x44 buffer given first never reached the storage.
  EXPECT_EQ(calls()[0].command, 0x31);
  EXPECT_EQ(answer().asCString(), "9999078900012345");
}

TEST_F(FnCommandTest, OperationWithoutAnswerSendsAndAnswersEmpty) {
  input(bytes({0x10}));
  in.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_NO_NEED_ANSWER, true));
  device->runFnCommand(in, out, user);
  // Without an answer to wait for, the operation can return before the register has handled the
  // command, so the record is polled.
  EXPECT_TRUE(LinkTest::eventually([&] { return calls().size() == 1; }));
  // The answer property is still there, only empty; a missing one would give the marker's size of
  // 1.
  EXPECT_EQ(answer().size(), 0u);
}

TEST_F(FnCommandTest, OperationFailuresAreDriverErrors) {
  EXPECT_DRIVER_ERROR(device->runFnCommand(in, out, user), 8,
                      Testing::missingParamText(L"LIBPLIX_PARAM_COMMAND_BUFFER"));
  // A buffer that is present but empty is a different error from a missing one: 26, not 8. Both
  // are raised before any exchange, so no call is recorded.
  input(CmdBuf());
  EXPECT_DRIVER_ERROR(device->runFnCommand(in, out, user), 26, L"");
  EXPECT_TRUE(calls().empty());

  // The storage's refusal arrives as the register's result code, mapped.
  refuse(0x31, P5Sim::ResultCode::kFnNoMoreData);
  in.reset();
  input(bytes({0x31}));
  EXPECT_DRIVER_ERROR(device->runFnCommand(in, out, user), 123, L"");
  // The exchange throws before the answer is appended, so a failed command leaves the outputs
  // untouched.
  EXPECT_TRUE(out.empty());
}

TEST(GuidToArrayTest, ReadsHexPairsAndIgnoresDecoration) {
  struct Case {
    const wchar_t* text;
    const char* hex;
  };
  // Decoration is removed before digits are paired, so " 0a - 0B " becomes "0a0B" and then two
  // bytes. Length is not checked: nothing, one byte and sixteen are all accepted.
  const Case cases[] = {
      {L"{01234567-89AB-cdef-0123-456789ABCDEF}", "01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF"},
      {L"{}", ""},
      {L"", ""},
      {L" 0a - 0B ", "0A 0B"},
      {L"ff", "FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::TestBytes::hex(Quen50FiscalPrinter::guidToArray(c.text)), c.hex) << c.text;
  }
}

TEST(GuidToArrayTest, RefusesWhatIsNotWholeHexPairs) {
  // The message's second letter is a Latin "e", as callers know it.
  const std::wstring message =
      L"\u041D\u0065\u043A\u043E\u0440\u0440\u0435\u043A\u0442\u043D\u043E\u0435 "
      L"\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0435 "
      L"\u043F\u0430\u0440\u0430\u043C\u0435\u0442\u0440\u0430 LIBPLIX_PARAM_GUID";
  // Three texts leave an odd number of characters: "abc" 3, "{1234-5}" 5, and "12:34" 5, as the
  // colon is no decoration. The other two have even length but fail on the digit: "g" is not
  // hexadecimal, and the last holds non-ASCII digits.
  for (const wchar_t* text : {L"abc", L"0g", L"{1234-5}", L"12:34", L"\u0661\u0662"}) {
    EXPECT_DRIVER_ERROR(Quen50FiscalPrinter::guidToArray(text), 13, message);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
