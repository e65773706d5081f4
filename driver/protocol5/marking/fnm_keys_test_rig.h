// The key renewal's fixture: a started device on the simulated register,
// short waits, and a local keys server named in the register's settings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_test_support.h"
#include "driver/params/property.h"
#include "driver/ports/ports_test_support.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/utils/encodings.h"
#include "tools/p5sim/framed_server.h"

namespace Plix10::FiscalPrinter::Quen::KeysTest {

using P5Sim::Bytes;
using P5Sim::bytesOf;
using State = P5Sim::RegisterState;

// The storage's error n reaches the driver as this base plus n: error 24h is 0x3430 + 0x24 =
// 0x3454. It must equal the base that the renewal subtracts, or the extended codes in the tests
// would not match.
inline constexpr uint16_t kStorageError = 0x3430;

// All zeros and an empty text mean that nothing was raised, so a test can compare code with 0 to
// expect success.
struct Failure {
  int code = 0;
  int extended = 0;
  std::wstring description;
};

// Catches the driver's own exception type alone; any other exception leaves this function and
// fails the test.
inline Failure failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Utils::Exception& error) {
    return {error.code(), error.extendedCode(), error.description()};
  }
  return {};
}

// The tests drive a device from rig against the keys server and then look at the register's state.
// Both ends are local, so no outside service is needed.
class FnmKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server starts first because its port is written into the register's settings below.
    port = keys.start();
    // A fatal failure in SetUp keeps the test body from running, so no test works with a port of
    // 0.
    ASSERT_GT(port, 0);
    device = &rig.start();
    FnmKeysRenewalTimings timings;
    // Short waits keep the retry tests quick; boundMs is what ends a renewal that the storage
    // keeps asking to repeat.
    timings.pollMs = 5;
    timings.boundMs = 3000;
    timings.updater.connectMs = 2000;
    timings.updater.headerWaitMs = 300;
    timings.updater.answerWaitMs = 300;
    device->setFnmKeysTimings(timings);
    keysServerInSettings("127.0.0.1", std::to_string(port));
    // A non-empty body by default: an empty one would never be handed to the storage and would
    // only count towards the limit of empty answers.
    keys.setAnswerBody({0x4B, 0x45, 0x59, 0x53});
  }
  void with(const std::function<void(State&)>& change) { rig.model.with(change); }
  State state() { return rig.model.state(); }
  // Fields 6 and 7 are the host and port positions that the driver reads from the ")C" group.
  void keysServerInSettings(const std::string& host, const std::string& serverPort) {
    with([&](State& s) {
      s.settingsGroups.field(P5Sim::kSystemChannel, ')', 'C', 6) = bytesOf(host);
      s.settingsGroups.field(P5Sim::kSystemChannel, ')', 'C', 7) = bytesOf(serverPort);
    });
  }
  void storageAddress(const std::string& text) {
    with([&](State& s) { s.fiscalStorage.queries.keysServer = text; });
  }
  // The register's own renewal, as the C function runs it.
  Utils::Properties runRegisterRenewal(bool printReport, int timeoutMs) {
    // Owned: a failing renewal must not leak the input.
    ::Plix10::FiscalPrinter::Testing::OwnedProperties in;
    Utils::Properties out, user;
    in.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_PRINT_UPDATE_FNM_KEYS_REPORT, printReport));
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_TIMEOUT, timeoutMs));
    // Reaches the public overload, which tries the register first; the two-argument overload goes
    // straight to the driver's renewal.
    device->updateFnmKeys(in, out, user);
    return out;
  }
  // Lines come back as wide text without the spaces around them, so expectations need not repeat
  // the padding. A line of spaces alone becomes an empty string instead of disappearing, which
  // keeps the line count true.
  std::vector<std::wstring> printed() {
    std::vector<std::wstring> lines;
    for (const P5Sim::PrintedLine& line : state().print.lines) {
      std::wstring text = Utils::CmdBuf(line.text.data(), line.text.size()).asString(Utils::Encodings::Cp866);
      const size_t first = text.find_first_not_of(L' ');
      const size_t last = text.find_last_not_of(L' ');
      lines.push_back(first == std::wstring::npos ? L"" : text.substr(first, last - first + 1));
    }
    return lines;
  }

  // A port where nothing listens.
  static int deadPort() { return Ports::Testing::refusedPort(); }

  LinkTest::ModelDevice rig;
  P5Sim::FramedServer keys;
  int port = 0;
  // Set from the reference that rig.start() returns and not deleted here; it is null until SetUp
  // has run.
  Quen50FiscalPrinter* device = nullptr;
};

}  // namespace Plix10::FiscalPrinter::Quen::KeysTest
