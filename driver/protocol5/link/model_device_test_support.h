// A protocol-5 device started over the simulated register's command layer
// and model, in process or over loopback TCP, with short waits.
#pragma once

#include <memory>

#include "driver/ports/tcp_port.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/sim_port.h"
#include "tools/p5sim/tcp_server.h"

namespace Plix10::FiscalPrinter::Quen::LinkTest {

enum class Wire { InProcess, Tcp };

class ModelDevice {
 public:
  ModelDevice() { model.attach(layer); }
  ~ModelDevice() {
    if (device) device->close();
  }
  ModelDevice(const ModelDevice&) = delete;
  ModelDevice& operator=(const ModelDevice&) = delete;

  // Opens the port as the detector leaves it and runs the device's start.
  Quen50FiscalPrinter& start(Wire wire = Wire::InProcess, int deviceModel = 57) {
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, Settings(), MarkingTable());
    device->transport()->setTimings(Quen50Timings::scaled(50));
    std::unique_ptr<Ports::AbstractPort> port;
    if (wire == Wire::Tcp) {
      std::unique_ptr<Ports::TcpPort> tcp(Ports::TcpPort::create(true, "TCP"));
      tcp->setHost(L"127.0.0.1");
      tcp->setPort(server.start(0));
      port = std::move(tcp);
    } else {
      port = std::make_unique<P5Sim::SimPort>(reg, true);
    }
    port->open();
    device->setStartupTimings(StartupTimings::scaled(100));
    // The register says it is the model the test starts.
    model.with([&](P5Sim::RegisterState& s) { s.startup.deviceCode = deviceModel; });
    device->init(deviceModel, port.release(), nullptr, nullptr);
    return *device;
  }

  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  std::unique_ptr<Quen50FiscalPrinter> device;
};

}  // namespace Plix10::FiscalPrinter::Quen::LinkTest
