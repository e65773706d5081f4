// The register's own debug log: the listener of channel 0xF5 queues every
// record, and the worker "P50LOG" writes them into the DeviceDebug category
// so that the link's receive thread never waits for the log.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "driver/protocol5/link/transport_listeners.h"
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50Logger : public Utils::Threading::Routine, public ITransportDataCallback {
 public:
  static constexpr const char* TAG_DEBUG_INFO = "DeviceDebug";

  Quen50Logger(OnTransportDataListener* sender, const std::wstring& label);
  virtual ~Quen50Logger();

  void thread_routine() override;
  void onDataReceived(const std::vector<unsigned char>& data) override;
  void onTransportReinit() override;
  void start();
  void stop();

 private:
  OnTransportDataListener* sender_;
  std::unique_ptr<Utils::Threading::Thread> worker_;
  std::unique_ptr<Utils::Threading::Mutex> queueMutex_;
  std::deque<std::vector<unsigned char>> queue_;
  std::wstring label_;
};

}  // namespace Plix10::FiscalPrinter::Quen
