#include <thread>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

constexpr uint8_t kFnResult = 0x43;
constexpr uint8_t kFnParameter = 0x44;

class RegistrationParamTest : public Rig {
 protected:
  std::vector<uint8_t> value(unsigned tag) { return device->getRegistrationParam(tag)->getArray(); }
  void storageLacks(unsigned tag) {
    model.with([tag](P5Sim::RegisterState& state) { state.fiscalStorage.parameters.erase({1, tag}); });
  }
};

TEST_F(RegistrationParamTest, ValueIsReadOnceUntilTheCacheIsForgotten) {
  start();
  const auto param = device->getRegistrationParam(1048);
  EXPECT_EQ(param->id(), 65624);
  EXPECT_EQ(param->getArray(), bytes("OOO Test"));
  EXPECT_EQ(value(1048), bytes("OOO Test"));
  EXPECT_EQ(sent("32"), 1u);
  // The registration's low byte, then the tag little-endian.
  EXPECT_EQ(fnCalls(kFnParameter), (std::vector<P5Sim::Bytes>{{0x01, 0x18, 0x04}}));

  device->resetCachedAttrubutes();
  EXPECT_EQ(value(1048), bytes("OOO Test"));
  EXPECT_EQ(sent("32"), 2u);
  EXPECT_EQ(fnCalls(kFnParameter).size(), 2u);
}

TEST_F(RegistrationParamTest, RegistrationNumberAndVatinComeTogetherFromTheRegister) {
  start();
  model.with([](P5Sim::RegisterState& state) {
    state.registration.registrationNumber = bytes("0000000001099999");
    state.registration.userVatin = bytes("7700000000  ");  // kept untrimmed
  });
  EXPECT_EQ(value(1018), bytes("7700000000  "));
  EXPECT_EQ(value(1037), bytes("0000000001099999"));
  EXPECT_EQ(sent("31"), 1u);
  EXPECT_EQ(sent("32"), 0u);
  EXPECT_TRUE(fnCalls(kFnParameter).empty());
}

TEST_F(RegistrationParamTest, FfdVersionTagIsKeptAsTheDriversVersionNumber) {
  start();
  struct Case {
    uint8_t stored;
    uint8_t want;
  };
  const Case kCases[] = {{4, 120}, {1, 100}, {2, 105}, {3, 110}, {9, 0}};
  for (const auto& c : kCases) {
    model.with([&c](P5Sim::RegisterState& state) { state.fiscalStorage.setParameter(1, 1209, {c.stored}); });
    device->resetCachedAttrubutes();
    EXPECT_EQ(value(1209), std::vector<uint8_t>{c.want}) << int(c.stored);
  }
}

TEST_F(RegistrationParamTest, MissingFlagsComeFromTheRegistrationResult) {
  model.with([](P5Sim::RegisterState& state) {
    state.fiscalStorage.registrations[1].workMode = 0x05;
    state.fiscalStorage.registrations[1].taxSystems = 0x24;
    state.fiscalStorage.parameters.erase({1, 1062});
  });
  start();
  struct Case {
    unsigned tag;
    uint8_t want;
  };
  const Case kCases[] = {{1056, 1}, {1002, 0}, {1001, 1}, {1109, 0}, {1110, 0}, {1062, 0x24}};
  for (const auto& c : kCases) {
    const size_t before = fnCalls(kFnResult).size();
    EXPECT_EQ(value(c.tag), std::vector<uint8_t>{c.want}) << c.tag;
    EXPECT_EQ(fnCalls(kFnResult).size(), before + 1) << c.tag;
    EXPECT_EQ(value(c.tag), std::vector<uint8_t>{c.want}) << c.tag;  // now kept
    EXPECT_EQ(fnCalls(kFnResult).size(), before + 1) << c.tag;
  }
  EXPECT_EQ(fnCalls(kFnResult).front(), P5Sim::Bytes{0x01});
}

TEST_F(RegistrationParamTest, NoDataForAnyOtherTagPropagatesAndKeepsNothing) {
  storageLacks(1048);
  start();
  EXPECT_EQ(errorOf([&] { value(1048); }), 123);
  EXPECT_EQ(errorOf([&] { value(1048); }), 123);
  EXPECT_EQ(fnCalls(kFnParameter).size(), 2u);
  EXPECT_TRUE(fnCalls(kFnResult).empty());
}

TEST_F(RegistrationParamTest, OtherRefusalsOfTheFallbackTagsPropagate) {
  model.with(
      [](P5Sim::RegisterState& state) { state.fiscalStorage.errors[0x44] = P5Sim::ResultCode::kFnInvalidFormat; });
  start();
  EXPECT_NE(errorOf([&] { value(1002); }), 0);
  EXPECT_NE(errorOf([&] { value(1002); }), 123);
  EXPECT_TRUE(fnCalls(kFnResult).empty());
}

TEST_F(RegistrationParamTest, AnswerWithoutARecordIsRefusedAndNotKept) {
  start();
  struct Case {
    const char* what;
    P5Sim::Bytes block;
  };
  const Case kCases[] = {
      {"empty", {}},
      {"header cut short", {0x18, 0x04, 0x08}},
      {"value cut short", {0x18, 0x04, 0x08, 0x00, 'O'}},
  };
  for (const auto& c : kCases) {
    layer.answer(kFiscal, P5Sim::fnCode(kFnParameter), {c.block}, P5Sim::Times::once());
    EXPECT_EQ(errorOf([&] { value(1048); }), 5) << c.what;
  }
  // Nothing was kept: the storage's real record is read now.
  EXPECT_EQ(value(1048), bytes("OOO Test"));
}

TEST_F(RegistrationParamTest, TwoThreadsFillTheCacheOnce) {
  start();
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  std::thread other([&] { first = value(1048); });
  second = value(1048);
  other.join();
  EXPECT_EQ(first, bytes("OOO Test"));
  EXPECT_EQ(second, bytes("OOO Test"));
  EXPECT_EQ(fnCalls(kFnParameter).size(), 1u);
  EXPECT_EQ(sent("32"), 1u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
