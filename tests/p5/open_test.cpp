// libplix_open through the shared library against the simulated register on
// 127.0.0.1: the probe on the wire, a silent register, a register of another
// protocol, and a register that answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/startup_commands.h"
#include "tools/p5sim/tcp_server.h"

namespace {

// The first frame the driver sends to a register it looks for.
const char* const kProbeHex = "24 40 0D 00 20 01 F7 40 74 65 73 74 65 FE 01 00 00 C4 02";

using Plix10::Utils::TestBytes::hex;

class OpenThroughCInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    // The register echoes every application command as its answer, and
    // names a known model in "22".
    for (int channel : {0xC0, 0xC1, 0xC2, 0xC3, 0xC5}) {
      reg.setHandler(channel, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command); });
    }
    port = server.start(0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(libplix_create(&handle), 0);
    const std::wstring settings =
        L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(port) + L"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
  }
  void TearDown() override { libplix_destroy(&handle); }

  int openAndReadError() {
    libplix_open(handle);
    return libplix_error_code(handle);
  }

  P5Sim::Register reg;
  P5Sim::TcpServer server{reg};
  int port = 0;
  libplix_handle handle = nullptr;
};

TEST_F(OpenThroughCInterface, AnsweringRegisterOpensAfterTheExactProbe) {
  EXPECT_EQ(openAndReadError(), LIBPLIX_OK);
  EXPECT_EQ(libplix_is_opened(handle), 1);
  const P5Sim::Bytes sent = reg.rawInput();
  EXPECT_EQ(hex(sent, 19), kProbeHex);
  EXPECT_EQ(libplix_close(handle), 0);
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

TEST_F(OpenThroughCInterface, SilentRegisterIsNoConnection) {
  reg.setProbeReply(P5Sim::ProbeReply::Silent);
  EXPECT_EQ(openAndReadError(), LIBPLIX_ERROR_NO_CONNECTION);
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

TEST_F(OpenThroughCInterface, RegisterOfAnotherProtocolIsNotSupported) {
  reg.setProbeReply(P5Sim::ProbeReply::WrongByte, 0x06);
  EXPECT_EQ(openAndReadError(), LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

// The program's default register (its model behind the command layer)
// answers what start-up reads for a given model: the serial number names
// the register's settings file.
class OpenAgainstTheRegisterModel : public P5Test::ModelRegisterTest {
 protected:
  size_t identityQueries() const {
    size_t count = 0;
    for (const auto& code : layer.codes(P5Sim::kFiscalChannel)) count += code == "21" ? 1 : 0;
    return count;
  }
};

TEST_F(OpenAgainstTheRegisterModel, GivenModelReadsTheSerialNumberAndOpens) {
  configure(69);
  libplix_open(handle);
  EXPECT_EQ(libplix_error_code(handle), LIBPLIX_OK);
  EXPECT_EQ(libplix_is_opened(handle), 1);
  // The serial number, and the assistant's identity.
  EXPECT_EQ(identityQueries(), 2u);
  EXPECT_EQ(libplix_close(handle), 0);
}

TEST_F(OpenAgainstTheRegisterModel, RegisterThatCannotNameItselfFailsTheOpen) {
  layer.refuse(P5Sim::kFiscalChannel, "21", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  configure(69);
  libplix_open(handle);
  EXPECT_NE(libplix_error_code(handle), LIBPLIX_OK);
  EXPECT_EQ(libplix_is_opened(handle), 0);
}

}  // namespace
