#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/host_terminals.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "tools/p5sim/result_codes.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

std::vector<int> pauses;
void recordPause(int milliseconds) { pauses.push_back(milliseconds); }

class ServiceOperationsTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    pauses.clear();
    start(kSomeRealModel);
    device->setSleep(recordPause);
    layer.clearCommands();
  }
  ~ServiceOperationsTest() override {
    in.reset();
    out.reset();
  }
  template <class Value, class... Args>
  void add(Args&&... args) {
    in.append(std::make_unique<Value>(std::forward<Args>(args)...));
  }
  std::vector<std::vector<P5Sim::Bytes>> initialisations() { return model.state().startup.initialisations; }
  static std::string text(const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

  Utils::Properties in, out, user;
};

TEST_F(ServiceOperationsTest, PowerOffAndMgmSendTheirCommands) {
  device->poweroff(in, out, user);
  ASSERT_EQ(model.state().startup.powerOffs.size(), 1u);
  EXPECT_EQ(model.state().startup.powerOffs[0], std::vector<P5Sim::Bytes>{P5Sim::bytesOf("0")});
  device->initMGM(in, out, user);
  EXPECT_EQ(model.state().startup.mgmInits, 1);
  layer.refuse(kFiscal, "\x72\x88", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  EXPECT_NE(errorOf([&] { device->initMGM(in, out, user); }), 0);
}

TEST_F(ServiceOperationsTest, InitDeviceRefusesBadInputBeforeSending) {
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  add<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999");
  add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, L"00:11:22:33:44");
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_INVALID_MAC_ADDRESS);
  add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, L"00:11:22:33:44:GG");
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_INVALID_MAC_ADDRESS);
  add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, L"");
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, std::numeric_limits<time_t>::max());
  EXPECT_EQ(errorOf([&] { device->initDevice(in, out, user); }), LIBPLIX_ERROR_INVALID_DATE_TIME);
  EXPECT_TRUE(initialisations().empty());
  EXPECT_TRUE(layer.codes(P5Sim::kSystemChannel).empty());
}

TEST_F(ServiceOperationsTest, InitDeviceSendsItsFieldsAndDoesNotWaitForAStandAloneRegister) {
  struct Case {
    const wchar_t* mac;
    int fullReset;  // -1: absent
    const char* macField;
    const char* flags;
  };
  const Case cases[] = {
      {L"", -1, "", "0"},
      {L"00:1a:2B:3c:4D:5e", 1, "\x00\x1A\x2B\x3C\x4D\x5E", "1"},
      {nullptr, 0, "", "0"},
  };
  for (const Case& c : cases) {
    in.reset();
    add<Utils::StringProperty>(LIBPLIX_PARAM_SERIAL_NUMBER, L"0010610000999");
    add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1768473000);  // 15.01.26 10:30:00
    if (c.mac) add<Utils::StringProperty>(LIBPLIX_PARAM_MAC_ADDRESS, c.mac);
    if (c.fullReset >= 0) add<Utils::BoolProperty>(LIBPLIX_PARAM_FULL_RESET, c.fullReset == 1);
    model.with([](P5Sim::RegisterState& s) { s.startup.initialisations.clear(); });
    layer.clearCommands();
    device->initDevice(in, out, user);
    const auto sent = initialisations();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u);
    EXPECT_EQ(text(sent[0][0]), "0010610000999");
    EXPECT_EQ(text(sent[0][1]), "150126103000");
    EXPECT_EQ(text(sent[0][2]), std::string(c.macField, c.mac && *c.mac ? 6 : 0));
    EXPECT_EQ(text(sent[0][3]), c.flags);
    // A stand-alone register is not waited for.
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(layer.codes(kFiscal).empty());
  }
}

TEST_F(ServiceOperationsTest, WriteDateTimeSendsTheLastOne) {
  EXPECT_EQ(errorOf([&] { device->writeDateTime(in, out, user); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1700000000);
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, 1768473000);
  device->writeDateTime(in, out, user);
  EXPECT_EQ(model.state().startup.clockSets, std::vector<std::string>{"150126103000"});
  add<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME, std::numeric_limits<time_t>::max());
  EXPECT_EQ(errorOf([&] { device->writeDateTime(in, out, user); }), LIBPLIX_ERROR_INVALID_DATE_TIME);
  EXPECT_EQ(model.state().startup.clockSets.size(), 1u);
}

TEST_F(ServiceOperationsTest, CertificationIsNeverAskedOutsideCertificationMode) {
  EXPECT_FALSE(device->isCertification());
  EXPECT_TRUE(layer.codes(kFiscal).empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
