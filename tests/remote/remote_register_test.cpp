// The shared library as a remote-connection client, end to end: a handle
// whose settings name the server reaches remotesim on the real port 19524,
// which serves a handle of its own on the simulated register.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver_home_files.h"
#include "tests/p5/model_register_fixture.h"
#include "tools/remotesim/serving_server.h"

namespace {

class RemoteRegisterTest : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    // The base class goes first because the handle and the port used below come from it.
    ModelRegisterTest::SetUp();
    // A failed ASSERT in the base SetUp() only returns from that function. Without this check the
    // set-up would go on with a fixture that is not ready.
    if (HasFatalFailure()) return;
    // The settings below name the server's address but no port, so the server has to get exactly
    // this one; any other result ends the test here.
    ASSERT_EQ(remote.start(19524), 19524);
    // The register's own settings travel to the server in CONNECT.
    const std::wstring settings = L"{\"Model\":57,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port) +
                                  L",\"RemoteServerAddr\":\"127.0.0.1\",\"RemoteServerConnectionTimeout\":5000}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  void TearDown() override {
    // The server is stopped last, so that a handle the base class still has to clean up does not
    // lose its peer first.
    ModelRegisterTest::TearDown();
    remote.stop();
  }
  std::wstring text(int id) {
    // The buffer starts as zeros, so a call that writes nothing reads as an empty string.
    std::vector<wchar_t> value(512);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
  static std::string everythingWritten() { return PlixTests::everythingWritten(); }

  RemoteSim::ServingServer remote;
};

TEST_F(RemoteRegisterTest, TheRegisterAnswersThroughTheServer) {
  wchar_t serial[64] = {};
  libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_STATUS);
  ASSERT_EQ(libplix_query_data(handle), 0) << errorText();
  libplix_get_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, serial, 64);
  EXPECT_EQ(std::wstring(serial), L"00106100000123");

  ASSERT_EQ(libplix_get_remote_server_info(handle), 0) << errorText();
  EXPECT_EQ(text(LIBPLIX_PARAM_RPC_SERVER_OS), L"Linux");
}

TEST_F(RemoteRegisterTest, AJsonTaskRunsHereAndItsOperationReachesTheRegister) {
  // The open in SetUp() has already sent commands. Unless they are dropped, the check below would
  // pass even if the task sent nothing.
  layer.clearCommands();
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\"}");
  ASSERT_EQ(libplix_process_json(handle), 0) << errorText();
  EXPECT_FALSE(layer.commands(P5Sim::kFiscalChannel).empty());
}

TEST_F(RemoteRegisterTest, TheWiFiPasswordLeavesNoTraceInAnyLog) {
  const std::string password = "Remote-9-PaSS";
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 270);
  libplix_set_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, L"Remote-9-PaSS");
  ASSERT_EQ(libplix_write_device_setting(handle), 0) << errorText();
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 270);
  // Reading the password back proves that it travelled in both directions, so its absence from the
  // logs cannot come from its never having been sent.
  ASSERT_EQ(libplix_read_device_setting(handle), 0) << errorText();
  EXPECT_EQ(text(LIBPLIX_PARAM_SETTING_VALUE), L"Remote-9-PaSS");
  // Closing before the logs are read puts the lines of the closing under the search as well.
  ASSERT_EQ(libplix_close(handle), 0);
  const std::string written = everythingWritten();
  EXPECT_NE(written.find("send header"), std::string::npos);  // the log is on
  EXPECT_EQ(written.find(password), std::string::npos);
}

}  // namespace
