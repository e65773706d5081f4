// A driver home with the certification mark, in process so that the log
// can be read: the register is told once, and what it answers is logged.
// The mark is read once per process, so this program has a home of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/logging/log_capture_test_util.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/result_codes.h"

namespace {

using Plix10::LogTest::LogCapture;

class CertificationMode : public P5Test::ModelRegisterTest {
 protected:
  static void SetUpTestSuite() {
    const char* home = std::getenv("VKD10_HOME");
    ASSERT_NE(home, nullptr);
    std::filesystem::create_directories(home);
    std::ofstream(std::filesystem::path(home) / "cert") << "";
    Plix10::FiscalPrinter::Quen::registerQuenProtocolDetector();
  }
  int certificationRequests() { return model.state().startup.certificationRequests; }
};

TEST_F(CertificationMode, RegisterToldOnceWithItsLogLine) {
  LogCapture log;
  configure(99);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(certificationRequests(), 1);
  EXPECT_EQ(log.count(L"spec_mode [+]"), 1);
  EXPECT_EQ(log.count(L"spec_mode [-]"), 0);
}

TEST_F(CertificationMode, FlagAlreadySetAsksNothingAndLogsNothing) {
  model.with([](P5Sim::RegisterState& s) { s.status.otherFlags |= 0x100; });
  LogCapture log;
  configure(99);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(certificationRequests(), 0);
  EXPECT_EQ(log.count(L"spec_mode"), 0);
}

TEST_F(CertificationMode, RefusalIsLoggedAndTheOpenGoesOn) {
  layer.refuse(P5Sim::kFiscalChannel, "\x72\x35", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  LogCapture log;
  configure(76);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(log.count(L"spec_mode [-]"), 1);
  EXPECT_EQ(log.count(L"spec_mode [+]"), 0);
}

// Models whose firmware is not tested this way never hear of it.
TEST_F(CertificationMode, OtherModelsAreNotTold) {
  LogCapture log;
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(certificationRequests(), 0);
  EXPECT_EQ(log.count(L"spec_mode"), 0);
}

}  // namespace
