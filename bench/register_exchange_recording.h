// The bytes of one exchange with the simulated register over loopback TCP,
// as the link sends and reads them: the start-up runs unrecorded, then only
// the one query is, so that a raw ping-pong can replay exactly its bytes.
#pragma once

#include <memory>

#include "bench/bench_support.h"
#include "driver/protocol5/link/model_device_test_support.h"

namespace BenchSupport {

template <class Query>
Exchange recordRegisterExchange(int registerModel, Query query) {
  Plix10::FiscalPrinter::Quen::LinkTest::ModelDevice rig;
  rig.device = std::make_unique<Plix10::FiscalPrinter::Quen::Quen50FiscalPrinter>(
      nullptr, Plix10::FiscalPrinter::Settings(), Plix10::FiscalPrinter::Quen::MarkingTable());
  rig.device->transport()->setTimings(Plix10::FiscalPrinter::Quen::Quen50Timings::scaled(50));
  auto* recorder = new RecordingPort(tcpPortTo(rig.server.start(0)).release());
  recorder->recording = false;
  recorder->open();
  rig.device->init(registerModel, recorder, nullptr, nullptr);
  recorder->recording = true;
  query(*rig.device);
  recorder->recording = false;
  rig.device->close();  // the receive thread stops: the bytes are ours to read
  return {recorder->written, recorder->taken};
}

}  // namespace BenchSupport
