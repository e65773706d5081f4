// A driver home with the certification mark, in process so that the log
// can be read: the register is told once, and what it answers is logged.
// The mark is read once per process, so this program has a home of its own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/encodings.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/framed_server.h"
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

// Every model is asked and told, whether or not its firmware is tested
// this way.
TEST_F(CertificationMode, OtherModelsAreToldToo) {
  LogCapture log;
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  EXPECT_EQ(certificationRequests(), 1);
  EXPECT_EQ(log.count(L"spec_mode [+]"), 1);
}

// In certification mode the shift opening renews the storage's keys when
// they are due and prints the report.
TEST_F(CertificationMode, ShiftOpeningPrintsTheKeysReport) {
  P5Sim::FramedServer keys;
  const int keysPort = keys.start();
  ASSERT_GT(keysPort, 0);
  model.with([&](P5Sim::RegisterState& s) {
    s.fiscalStorage.keys.renewalState = 1;  // the storage asks, with its own address
    s.fiscalStorage.queries.keysServer = "127.0.0.1:" + std::to_string(keysPort);
  });
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  ASSERT_EQ(libplix_open_shift(handle), 0) << errorText();
  EXPECT_EQ(keys.requestCount(), 1u);
  std::wstring printed;
  for (const P5Sim::PrintedLine& line : model.state().print.lines)
    printed +=
        Plix10::Utils::CmdBuf(line.text.data(), line.text.size()).asString(Plix10::Utils::Encodings::Cp866) + L"\n";
  EXPECT_NE(printed.find(L"СОСТОЯНИЕ ОБНОВЛЕНИЯ КЛЮЧЕЙ ПРОВЕРКИ"), std::wstring::npos) << printed.size();
  EXPECT_NE(printed.find(L"Ключи проверки успешно обновлены"), std::wstring::npos);
}

}  // namespace
