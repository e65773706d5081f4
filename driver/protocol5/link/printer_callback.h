// The listener of channel 0xC7, on which the printer sends line blocks of its
// own accord: it gathers the lines of a block and hands the finished block
// to onImageReceived, which a concrete listener supplies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/protocol5/link/transport_listeners.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

class PrinterCallback : public Utils::Threading::Routine, public ITransportDataCallback {
 public:
  static constexpr const char* TAG = "Printer";
  static constexpr int SYSTEM_ID = 0xC7;

  PrinterCallback(OnTransportDataListener* listener, const std::string& threadName);
  virtual ~PrinterCallback();
  PrinterCallback(const PrinterCallback&) = delete;
  PrinterCallback& operator=(const PrinterCallback&) = delete;

  void thread_routine() override {}
  void onDataReceived(const std::vector<unsigned char>& data) override;
  // A re-initialised link drops a half-collected block.
  void onTransportReinit() override;
  // Runs on the receiving thread with the block mutex held; `lines` holds the
  // block's lines last first.
  virtual void onImageReceived(int width, int lineCount, const Utils::CmdBuf& lines) = 0;

  void start();
  void stop();

 protected:
  OnTransportDataListener* listener() const { return listener_; }

 private:
  std::unique_ptr<Utils::Threading::Thread> thread_;
  OnTransportDataListener* listener_;
  std::unique_ptr<Utils::Threading::Mutex> mutex_;
  Utils::CmdBuf lines_;
  int lineCount_ = 0;
};

}  // namespace Plix10::FiscalPrinter::Quen
