// A link attached to the simulated register, with short waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "driver/protocol5/link/quen50_low_transport.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/sim_port.h"

namespace Plix10::FiscalPrinter::Quen::LinkTest {

inline std::string hex(const std::vector<unsigned char>& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof(digits), "%02X ", b);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

inline bool eventually(const std::function<bool()>& condition, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return condition();
}

class LinkFixture : public ::testing::Test {
 protected:
  void attach(bool integrity = true) {
    auto port = std::make_unique<P5Sim::SimPort>(reg, integrity);
    simPort = port.get();
    link.setTimings(Quen50Timings::scaled(50));
    link.setPort(port.release());
    simPort->open();
  }
  void TearDown() override { link.deactivate(false); }

  P5Sim::Register reg;
  P5Sim::SimPort* simPort = nullptr;
  Quen50LowTransport link;
};

}  // namespace Plix10::FiscalPrinter::Quen::LinkTest
