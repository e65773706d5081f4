// Test rig for the device's queries: a device object over the in-process
// simulated register, whose command layer records every command and whose
// model answers as a registered register with a fiscal storage. The tables
// folder is a fresh one per test.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/platform/fake_host_platform.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/sim_port.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {

constexpr int kFiscal = P5Sim::kFiscalChannel;
constexpr int kSomeRealModel = 69;

class Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    model.attach(layer);
    const char* base = std::getenv("PLIX_TEST_TMP");
    home = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
           ("queries_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    platform.fake->folders[Utils::HostFolder::Tables] = (home / "tables").string();
  }
  void TearDown() override {
    if (device) device->close();
    device.reset();
    std::filesystem::remove_all(home);
  }

  // Starts the device; the automatic model stops after the link's start and
  // the model round, whose "22" the record forgets. A given model is the one the register says it is.
  void start(int modelNumber = kModelAuto, const Settings& settings = Settings()) {
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->setStartupTimings(StartupTimings::scaled(100));
    if (modelNumber != kModelAuto) model.with([&](P5Sim::RegisterState& s) { s.startup.deviceCode = modelNumber; });
    try {
      device->init(modelNumber, port.release(), nullptr, nullptr);
    } catch (const Utils::NeedRecreateDriver&) {
      // The round's "22" is no command of the test's.
      layer.clearCommands();
    }
  }

  // How many times the register received the fiscal command `code`.
  size_t sent(const std::string& code) const {
    const std::vector<std::string> codes = layer.codes(kFiscal);
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }
  // The data of every fiscal-storage command `command` the storage ran.
  std::vector<P5Sim::Bytes> fnCalls(uint8_t command) {
    std::vector<P5Sim::Bytes> out;
    for (const auto& call : model.state().fiscalStorage.calls) {
      if (call.command == command) out.push_back(call.data);
    }
    return out;
  }

  Utils::Testing::FakeHostPlatformScope platform;
  std::filesystem::path home;
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  std::unique_ptr<Quen50FiscalPrinter> device;
};

inline P5Sim::Bytes bytes(const std::string& text) { return P5Sim::bytesOf(text); }
inline std::vector<uint8_t> bytesOfBuffer(const Utils::CmdBuf& buffer) { return buffer.buffer(); }

// The driver error code a call ends with; 0 when it returns.
template <class Call>
int errorOf(Call&& call) {
  try {
    call();
  } catch (const Utils::Exception& error) {
    return error.code();
  }
  return 0;
}

}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
