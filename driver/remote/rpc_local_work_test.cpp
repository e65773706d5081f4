// What the remote-connection device does here rather than on the server:
// JSON tasks (whose device operations are forwarded one by one), driver
// scripts without the remote-call flag, and the script load.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/remote/fake_peer_test_util.h"
#include "driver/remote/remote_detectors.h"
#include "driver/scripts/json_tasks.h"
#include "driver/scripts/script_context_impl.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Testing::FakeRpcServer;

// Each test gets its own fake server, script tree and handle, so loaded scripts and recorded
// requests do not carry over from one test to the next.
class RpcLocalWorkTest : public ::testing::Test {
 protected:
  // The fake server's port reaches the device through the timings given to
  // registerRemoteDetectors, so that call comes before the handle is created. The scripts path
  // starts at folder "one"; "two" waits for the test that switches folders.
  void SetUp() override {
    Tasks::registerJsonTasks();
    Scripts::bindScriptEngine();
    RemoteTimings timings;
    timings.serverPort = server.port();
    registerRemoteDetectors(timings);
    root = std::filesystem::path(::testing::TempDir()) / "remote-scripts";
    std::filesystem::remove_all(root);
    write("one/json_sale.js", "function execute(t) {\n  return new Result(0, '');\n}");
    write("one/tools.js", "var x = 1;\n");
    // An empty file holds no line, so the load skips it and no library named "x" may appear.
    write("one/x.js", "");
    // The script name ends at the first dot, so "a.b.js" is stored as "a", not "a.b".
    write("one/a.b.js", "var a = 2;\n");
    write("two/json_refund.js", "function execute(t) { return new Result(0, ''); }\n");
    ASSERT_EQ(libplix_create(&handle), 0);
    setting(LIBPLIX_SETTING_REMOTE_SERVER_ADDR, L"127.0.0.1");
    setting(LIBPLIX_SETTING_SCRIPTS_PATH, (root / "one").wstring());
  }
  void TearDown() override {
    libplix_destroy(&handle);
    // Registering again without arguments puts the default timings back, so later tests do not
    // inherit this server's port.
    registerRemoteDetectors();
    std::filesystem::remove_all(root);
  }
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << text;
  }
  // A single setting is first stored and then applied; without the second call the device would
  // not see the new value.
  void setting(const wchar_t* key, const std::wstring& value) {
    libplix_set_single_setting(handle, key, value.c_str());
    ASSERT_EQ(libplix_apply_single_settings(handle), 0);
  }
  FiscalPrinterHandle& live() { return *static_cast<FiscalPrinterHandle*>(handle); }
  std::vector<std::string> requestedMethods() {
    std::vector<std::string> methods;
    for (const auto& packet : server.packetsOfType(PacketRequest)) {
      // The fixed part is 4 bytes of document length, 1 type byte, 2 for "m" with its terminator
      // and 4 of string length: 4 + 1 + 2 + 4 = 11. The method name then runs up to its zero byte.
      const size_t start = 11;  // after the length, type 2, "m", and the string's length
      methods.push_back(packet.body.substr(start, packet.body.find('\0', start) - start));
    }
    return methods;
  }

  FakeRpcServer server;
  std::filesystem::path root;
  libplix_handle handle = nullptr;
};

// "json_sale.js" loses its extension and the "json_" prefix and becomes the JSON script "sale";
// names without that prefix go to the library scripts.
TEST_F(RpcLocalWorkTest, OpenLoadsTheScriptsFolder) {
  ASSERT_EQ(libplix_open(handle), 0);
  EXPECT_EQ(live().jsonScripts().size(), 1u);
  EXPECT_EQ(live().jsonScripts().count(L"sale"), 1u);
  EXPECT_EQ(live().libraryScripts().count(L"tools"), 1u);
  EXPECT_EQ(live().libraryScripts().count(L"a"), 1u);
  EXPECT_EQ(live().libraryScripts().count(L"x"), 0u);
  EXPECT_EQ(live().libraryScripts().at(L"tools"), "var x = 1;\n");
}

TEST_F(RpcLocalWorkTest, AJsonTaskRunsHereAndItsOperationsReachTheServer) {
  ASSERT_EQ(libplix_open(handle), 0);
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\"}");
  ASSERT_EQ(libplix_process_json(handle), 0);
  const auto methods = requestedMethods();
  // Two requests come before the task's own operation, so the beep is the third, at index 2. It
  // arrives under its own name, not wrapped in a JSON call.
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(methods[2], "libplix_beep");
}

// The path is changed while the device is already open, so the second open has to read the folder
// again. The check covers the new script being there, not the old one being gone.
TEST_F(RpcLocalWorkTest, OpeningWithAnotherScriptsFolderLoadsThatFolder) {
  ASSERT_EQ(libplix_open(handle), 0);
  setting(LIBPLIX_SETTING_SCRIPTS_PATH, (root / "two").wstring());
  ASSERT_EQ(libplix_open(handle), 0);
  EXPECT_EQ(live().jsonScripts().count(L"refund"), 1u);
}

TEST_F(RpcLocalWorkTest, ScriptOperationsStayHereWithoutTheRemoteCallFlag) {
  ASSERT_EQ(libplix_open(handle), 0);
  // The local upload goes first and the remote one second. Only the second adds a request, so the
  // total of 3 also shows that the first sent nothing.
  for (const bool remote : {false, true}) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_SCRIPT_CODE, L"function execute(t) {}");
    libplix_set_param_int(handle, LIBPLIX_PARAM_SCRIPT_TYPE, LIBPLIX_SCRIPT_JSON);
    libplix_set_param_str(handle, LIBPLIX_PARAM_SCRIPT_NAME, remote ? L"there" : L"here");
    libplix_set_param_bool(handle, LIBPLIX_PARAM_REMOTE_CALL, remote);
    ASSERT_EQ(libplix_upload_driver_script(handle), 0);
  }
  EXPECT_EQ(live().jsonScripts().count(L"here"), 1u);
  EXPECT_EQ(live().jsonScripts().count(L"there"), 0u);
  const auto methods = requestedMethods();
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(methods[2], "libplix_upload_driver_script");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
