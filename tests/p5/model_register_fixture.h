// The simulated register with its model behind the command layer, served on
// 127.0.0.1, and a driver handle to reach it through the C interface only.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "tests/support/scoped_variable.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace P5Test {

class ModelRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.attach(layer);
    port = server.start(0);
    ASSERT_GT(port, 0);
    ASSERT_EQ(libplix_create(&handle), 0);
  }
  void TearDown() override {
    libplix_close(handle);
    libplix_destroy(&handle);
  }

  // Settings for a TCP register of the given model at the server's port.
  // The register says it is that model.
  void configure(int modelNumber) {
    if (modelNumber != 500) model.with([&](P5Sim::RegisterState& s) { s.startup.deviceCode = modelNumber; });
    const std::wstring settings = L"{\"Model\":" + std::to_wstring(modelNumber) +
                                  L",\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(port) + L"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
  }
  // Opens the register as the automatic model finds it, with the commands
  // of the opening forgotten.
  void openAutomaticModel() { openModel(500); }
  // Opens the register configured as that model, the same way.
  void openModel(int modelNumber) {
    configure(modelNumber);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
    layer.clearCommands();
  }
  std::wstring errorText() {
    std::vector<wchar_t> text(256);
    libplix_error_description(handle, text.data(), static_cast<int>(text.size()));
    return text.data();
  }

  // The tests count the register's commands: the handle runs neither the
  // monitoring collector nor the assistant link, whatever the caller's shell
  // says of them.
  Plix10::Testing::ScopedVariable backgroundOff{"VKD10_AO_CONFIG", "3"};
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  int port = 0;
  libplix_handle handle = nullptr;
};

}  // namespace P5Test
