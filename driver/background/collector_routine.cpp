/*
 * Carries one report from the deployment values to its delivery: the sealed body is built first,
 * then the web client starts, then the posts go out. The cancelled_ flag is shared with the thread
 * that calls cancel(), and it is checked after the client's start and after each post, so that a
 * run cut short takes its register out of the device cache.
 */
#include "driver/background/collector_routine.h"

#include "driver/background/monitoring_deployment.h"
#include "driver/background/monitoring_report.h"
#include "driver/utils/exception.h"

namespace Plix10::Monitoring {

CollectorRoutine::CollectorRoutine(const MonitoringDeviceData& data) : data_(data), client_(Web::WebClient::create()) {}

void CollectorRoutine::cancel() {
  // The flag goes up before the client is stopped: a post that throws because of the stop must
  // already find it set, or the exception would leave the thread routine.
  cancelled_ = true;
  client_->cancel();
}

bool CollectorRoutine::forgetIfCancelled() {
  if (!cancelled_) return false;
  reset(data_);
  return true;
}

Web::Response CollectorRoutine::post(const std::string& host, const std::string& body, bool secure) {
  try {
    return client_->postJson(host, kPath, Web::Request{body}, secure);
  } catch (const Utils::Exception&) {
    if (!cancelled_) throw;
    return {};  // the caller sees the cancellation and forgets the register
  }
}

void CollectorRoutine::thread_routine() {
  // Without its deployment values the collector touches nothing, the
  // device cache included.
  const std::optional<MonitoringDeployment> deployment = readDeployment();
  if (!deployment) return;

  bool ready = false;
  const std::string body = collect(data_, *deployment, ready);
  if (!ready) return;
  if (!client_->init()) return;
  if (forgetIfCancelled()) return;

  const Web::Response secure = post(deployment->host, body, true);
  if (forgetIfCancelled()) return;
  if (secure.code >= 200 && secure.code <= 399) return;

  post(deployment->host, body, false);
  forgetIfCancelled();
}

}  // namespace Plix10::Monitoring
