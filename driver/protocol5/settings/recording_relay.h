// A network relay for tests: it records its starts and stops, and says a
// version check is pending when told so.
#pragma once

#include <string>
#include <vector>

#include "driver/protocol5/settings/network_relay.h"

namespace Plix10::FiscalPrinter::Quen::RelayTest {

class RecordingRelay : public NetworkRelay {
 public:
  explicit RecordingRelay(std::vector<std::string>& calls, bool started = false, bool versionCheckPending = false)
      : calls_(calls), started_(started), versionCheckPending_(versionCheckPending) {}
  void start() override {
    calls_.push_back("start");
    started_ = true;
  }
  void stop() override {
    calls_.push_back("stop");
    started_ = false;
  }
  bool isStarted() const override { return started_; }
  bool isVersionCheckPending() const override { return versionCheckPending_; }

 private:
  std::vector<std::string>& calls_;
  bool started_;
  bool versionCheckPending_;
};

}  // namespace Plix10::FiscalPrinter::Quen::RelayTest
