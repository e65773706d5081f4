// One monitoring run on the handle's "MON" thread: builds the report and
// posts it to the statistics service over HTTPS, once more over HTTP when
// the first post got no answer or a status outside 200 to 399. Closing the
// handle cancels it; a cancelled run forgets the register, so that the next
// open reports it again.
#pragma once

#include <atomic>
#include <memory>

#include "driver/frame/handle_background.h"
#include "driver/frame/monitoring_device_data.h"
#include "driver/ports/web_client.h"

namespace Plix10::Monitoring {

class CollectorRoutine : public FiscalPrinter::MonitoringRoutine {
 public:
  static constexpr const char* kPath = "/static";

  explicit CollectorRoutine(const MonitoringDeviceData& data);

  void thread_routine() override;
  void cancel() override;

 private:
  // Posts once; a cancellation while posting reads as no answer.
  Web::Response post(const std::string& host, const std::string& body, bool secure);
  bool forgetIfCancelled();

  const MonitoringDeviceData data_;
  const std::unique_ptr<Web::WebClient> client_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace Plix10::Monitoring
