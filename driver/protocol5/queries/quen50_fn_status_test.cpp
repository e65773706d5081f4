#include <gtest/gtest.h>

#include "driver/protocol5/queries/ffd_version.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using FnStatusTest = Rig;

TEST(FfdVersionFromCode, WholeTextIsTheCode) {
  struct Case {
    const wchar_t* code;
    int want;
  };
  const Case kCases[] = {{L"1", 100}, {L"2", 105}, {L"3", 110}, {L"4", 120}, {L"0", 0},  {L"5", 0},
                         {L"01", 0},  {L"4 ", 0},  {L" 4", 0},  {L"", 0},    {L"4.0", 0}};
  for (const auto& c : kCases) EXPECT_EQ(ffdVersionFromCode(c.code), c.want) << c.code;
}

TEST_F(FnStatusTest, FfdVersionIsAskedOnceUntilTheCacheIsForgotten) {
  start();
  EXPECT_EQ(device->ffdVersion(), 120);
  EXPECT_EQ(device->ffdVersion(), 120);
  EXPECT_EQ(sent("34"), 1u);
  device->resetCachedAttrubutes();
  EXPECT_EQ(device->ffdVersion(), 120);
  EXPECT_EQ(sent("34"), 2u);
}

TEST_F(FnStatusTest, FfdVersionTakesTheVersionInUseAndKeepsNoUnknownOne) {
  start();
  struct Case {
    std::vector<P5Sim::Bytes> answer;
    int want;
  };
  const Case kCases[] = {
      {{bytes("4"), bytes("4"), bytes("3")}, 110},  // the third field is the one in use
      {{bytes("2")}, 105},                          // older firmware names it alone
      {{bytes("4"), bytes("3")}, 120},              // two fields: still the first
      {{bytes("5")}, 0},
      {{bytes("04")}, 0},
      {{}, 0},
  };
  for (const auto& c : kCases) {
    device->resetCachedAttrubutes();
    layer.answer(kFiscal, "34", c.answer);
    const size_t before = sent("34");
    EXPECT_EQ(device->ffdVersion(), c.want) << c.answer.size();
    // A known version is kept; an unknown one is asked for again.
    EXPECT_EQ(device->ffdVersion(), c.want);
    EXPECT_EQ(sent("34") - before, c.want == 0 ? 2u : 1u) << c.answer.size();
  }
}

TEST_F(FnStatusTest, RefusedFfdQueryPropagatesAndKeepsTheCache) {
  start();
  EXPECT_EQ(device->ffdVersion(), 120);
  device->resetCachedAttrubutes();
  layer.refuse(kFiscal, "34", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported), P5Sim::Times::once());
  EXPECT_NE(errorOf([&] { device->ffdVersion(); }), 0);
  EXPECT_EQ(device->ffdVersion(), 120);
}

TEST_F(FnStatusTest, StatusBlockNamesTheLastDocumentAtItsEnd) {
  start();
  model.with([](P5Sim::RegisterState& state) { state.fiscalStorage.status.lastDocumentNumber = 0x01020304; });
  const Utils::CmdBuf block = device->doGetFNStatus();
  ASSERT_EQ(block.size(), 30u);
  EXPECT_EQ(block.mid(26, 4), block.right(4));
  EXPECT_EQ(bytesOfBuffer(block.right(4)), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
  // The pass-through carries the storage's command byte and no field.
  const P5Sim::Command command = layer.commands(kFiscal).back();
  EXPECT_EQ(command.code, P5Sim::fnCode(0x30));
  EXPECT_TRUE(command.fields.empty());
}

TEST_F(FnStatusTest, StorageSerialIsTheWholeSixteenCharacters) {
  start();
  model.with([](P5Sim::RegisterState& state) { state.fiscalStorage.status.serial = "12345"; });
  EXPECT_EQ(device->doGetFNSerial(), L"12345           ");
  EXPECT_EQ(layer.commands(kFiscal).back().code, P5Sim::fnCode(0x31));
}

TEST_F(FnStatusTest, PassThroughAnswersWithoutAFieldAreEmpty) {
  start();
  model.with([](P5Sim::RegisterState& state) {
    state.fiscalStorage.shift.open = true;
    state.fiscalStorage.shift.number = 0x0102;
  });
  EXPECT_EQ(bytesOfBuffer(device->doGetFNShiftStatus()).at(0), 1);
  EXPECT_EQ(bytesOfBuffer(device->doGetFNShiftStatus().mid(1, 2)), (std::vector<uint8_t>{0x02, 0x01}));

  for (uint8_t command : {0x10, 0x30, 0x31}) layer.answer(kFiscal, P5Sim::fnCode(command), {});
  EXPECT_TRUE(device->doGetFNShiftStatus().empty());
  EXPECT_TRUE(device->doGetFNStatus().empty());
  EXPECT_EQ(device->doGetFNSerial(), L"");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
