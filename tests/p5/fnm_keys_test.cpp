// The key renewal through the C interface: the register renews itself and
// its verdict comes back in the outputs; a register that cannot leaves the
// renewal to the driver, which carries the storage's request to a local
// keys server; none of the key traffic reaches a file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver_home_files.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/framed_server.h"

namespace {

using P5Sim::Bytes;

class FnmKeysThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    keysPort = keys.start();
    ASSERT_GT(keysPort, 0);
    model.with([&](P5Sim::RegisterState& s) {
      s.settingsGroups.field(P5Sim::kSystemChannel, ')', 'C', 6) = P5Sim::bytesOf("127.0.0.1");
      s.settingsGroups.field(P5Sim::kSystemChannel, ')', 'C', 7) = P5Sim::bytesOf(std::to_string(keysPort));
    });
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  int outputCode() { return static_cast<int>(libplix_get_param_int(handle, LIBPLIX_PARAM_MARKING_SERVER_ERROR_CODE)); }

  P5Sim::FramedServer keys;
  int keysPort = 0;
};

TEST_F(FnmKeysThroughCInterface, TheRegistersVerdictComesBackWithoutFailing) {
  model.with([](P5Sim::RegisterState& s) {
    s.keysRenewal.unfinishedPolls = 1;
    s.keysRenewal.result = "13408";  // the storage's 30h: renew again
  });
  libplix_set_param_bool(handle, LIBPLIX_PARAM_PRINT_UPDATE_FNM_KEYS_REPORT, true);
  ASSERT_EQ(libplix_update_fnm_keys(handle), 0) << errorText();
  EXPECT_EQ(outputCode(), LIBPLIX_ERROR_UPDATE_KEYS_REQUIRED);
  EXPECT_EQ(model.state().keysRenewal.of("US").size(), 2u);
  EXPECT_EQ(keys.requestCount(), 0u);
}

TEST_F(FnmKeysThroughCInterface, TheDriverRenewsForARegisterThatCannotAndLogsNoKeyBytes) {
  const Bytes request{0xE1, 0x5E, 0xC7, 0x2E, 0x7A, 0x51};
  const Bytes answer{0xB9, 0x3F, 0x8D, 0x6C, 0x20, 0x77};
  model.with([&](P5Sim::RegisterState& s) {
    s.keysRenewal.supported = false;
    s.fiscalStorage.keys.request = request;
  });
  keys.setAnswerBody(answer);
  ASSERT_EQ(libplix_update_fnm_keys(handle), 0) << errorText();
  ASSERT_EQ(keys.requestCount(), 1u);
  const Bytes sent = keys.requests()[0];
  EXPECT_EQ(Bytes(sent.begin() + 30, sent.end()), request);
  EXPECT_EQ(model.state().fiscalStorage.keys.answers, std::vector<Bytes>{answer});

  libplix_close(handle);
  const std::string written = PlixTests::everythingWritten();
  for (const char* hex : {"E1 5E C7 2E", "E15EC72E", "e1 5e c7 2e", "B9 3F 8D 6C", "B93F8D6C", "b9 3f 8d 6c"})
    EXPECT_EQ(written.find(hex), std::string::npos) << hex;
  EXPECT_EQ(written.find(std::string(request.begin(), request.end())), std::string::npos);
  EXPECT_EQ(written.find(std::string(answer.begin(), answer.end())), std::string::npos);
}

}  // namespace
