// A started device over the simulated register, a framed marking server on
// loopback, and the commands a check sends, for the engine tests.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/marking/driver_marking_impl.h"
#include "tools/p5sim/framed_server.h"

namespace Plix10::FiscalPrinter::Quen::MarkingTest {

using P5Sim::Bytes;

class MarkingRig : public ::testing::Test {
 protected:
  void SetUp() override {
    // "U0" opens the storage's marking session; its answer is not read.
    rig.layer.answer(P5Sim::kFiscalChannel, "U0", {});
    serverPort = server.start();
    ASSERT_GT(serverPort, 0);
  }
  void TearDown() override {
    engine.reset();
    server.stop();
  }

  Quen50FiscalPrinter& start() { return rig.start(); }
  // The ")G" group of the register: retries, waits and delay in seconds.
  void exchangeGroup(std::vector<std::string> fields) {
    std::vector<Bytes> answer;
    for (const std::string& field : fields) answer.push_back(Bytes(field.begin(), field.end()));
    rig.layer.answer(P5Sim::kSystemChannel, ")G", answer);
  }
  DriverMarkingImpl& makeEngine(const std::wstring& host = L"127.0.0.1") {
    engine = std::make_unique<DriverMarkingImpl>(*rig.device, host, serverPort, L"9999078900012345",
                                                 MarkingExchangeSettings::read(*rig.device));
    return *engine;
  }
  // A check of a short code with the given way of travel.
  void begin(bool waitForResult, int timeout, bool skipServer = false, bool notFormRequest = false) {
    uint32_t result = 0, offlineError = 0;
    engine->beginValidation(1, Utils::CmdBuf::fromString(std::string(29, 'a')), waitForResult, skipServer, 0, 0,
                            {Utils::TLV(2003, Utils::CmdBuf(std::vector<uint8_t>{1}))}, result, offlineError, timeout,
                            notFormRequest);
    lastResult = result;
    lastOfflineError = offlineError;
  }
  struct Status {
    bool ready = false;
    bool requestSent = false;
    uint32_t error = 0;
    uint32_t result = 0;
    std::vector<Utils::TLV> tags;
  };
  Status status() {
    Status s;
    engine->getValidationStatus(s.ready, s.requestSent, s.error, s.result, s.tags);
    return s;
  }
  // Polls until the status is ready; a generous deadline, never a sleep
  // that the test relies on.
  Status waitReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Status s = status();
    while (!s.ready && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      s = status();
    }
    return s;
  }
  template <class Condition>
  static bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  std::vector<std::string> fiscalCodes() { return rig.layer.codes(P5Sim::kFiscalChannel); }
  P5Sim::FnMarking storageMarking() {
    return rig.model.with([](P5Sim::RegisterState& s) { return s.fiscalStorage.marking; });
  }
  static std::string textOf(const Utils::CmdBuf& bytes) { return std::string(bytes.begin(), bytes.end()); }

  LinkTest::ModelDevice rig;
  P5Sim::FramedServer server;
  int serverPort = 0;
  std::unique_ptr<DriverMarkingImpl> engine;
  uint32_t lastResult = 0;
  uint32_t lastOfflineError = 0;
};

}  // namespace Plix10::FiscalPrinter::Quen::MarkingTest
