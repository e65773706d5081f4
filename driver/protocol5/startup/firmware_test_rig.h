// A device over the simulated register with its boot loader attached, the
// firmware waits divided down and every pause recorded, and images of
// known bytes to load.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/frame/host_terminals.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "tools/p5sim/firmware_loading.h"
#include "tools/p5sim/sim_serial_port.h"

namespace Plix10::FiscalPrinter::Quen::FirmwareTest {

// Prepares a device over the simulated register for firmware tests, with its pauses recorded
// instead of slept. A test calls startModel or startHostTerminal, and both end in prepare, which
// swaps in the recorder and the short waits. The recorder is a plain function, so the pauses live
// in one static list shared by the tests and cleared for each.
inline std::vector<int>& recordedPauses() {
  static std::vector<int> pauses;
  return pauses;
}
inline void recordPause(int milliseconds) { recordedPauses().push_back(milliseconds); }

// The i / 251 term keeps the bytes from repeating every 256: index 0 gives 0, index 256 gives
// 1793, which is 1 as a byte.
inline std::vector<uint8_t> patterned(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return image;
}

class Rig : public QueryTest::Rig {
 protected:
  // Divides the firmware waits: 20000 ms becomes 20, and 500 ms becomes 1, the least that scaled()
  // gives.
  static constexpr int kScale = 1000;

  void SetUp() override {
    QueryTest::Rig::SetUp();
    recordedPauses().clear();
    P5Sim::attachBootLoader(reg, model);
    setHostTerminalNames({{{"term-a"}, {"term-b"}, {"term-c"}, {"term-d"}, {"term-e"}, {"term-f"}}});
  }
  void TearDown() override {
    QueryTest::Rig::TearDown();
    resetHostTerminalNames();
  }
  // Needs a device already made. Clearing last leaves a test with just the commands and pauses it
  // causes itself.
  void prepare() {
    device->setSleep(recordPause);
    device->setFirmwareTimings(FirmwareTimings::scaled(kScale));
    layer.clearCommands();
    recordedPauses().clear();
  }
  void startModel(int modelNumber = QueryTest::kSomeRealModel) {
    start(modelNumber);
    prepare();
  }
  // The register of a host terminal, on a serial line at the given rate.
  void startHostTerminal(int deviceCode, const char* terminal, int baudRate) {
    platform.fake->properties["ro.product.device"] = terminal;
    Settings settings;
    settings.BaudRate = baudRate;
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    auto port = std::make_unique<P5Sim::SimSerialPort>(reg, events);
    port->open();
    // Kept without ownership, since release() below hands the port to init.
    serial = port.get();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->setStartupTimings(StartupTimings::scaled(100));
    // The simulated register must hold the same device code that init is given, so it is set
    // first.
    model.with([&](P5Sim::RegisterState& s) { s.startup.deviceCode = deviceCode; });
    device->init(deviceCode, port.release(), nullptr, nullptr);
    prepare();
    events.clear();
  }
  // A copy of the state: changes to it do not reach the register, which is what withLoading is
  // for.
  P5Sim::FirmwareLoading loading() { return model.state().firmwareLoading; }
  void withLoading(const std::function<void(P5Sim::FirmwareLoading&)>& change) {
    model.with([&](P5Sim::RegisterState& s) { change(s.firmwareLoading); });
  }

  std::vector<std::string> events;
  P5Sim::SimSerialPort* serial = nullptr;
};

}  // namespace Plix10::FiscalPrinter::Quen::FirmwareTest
