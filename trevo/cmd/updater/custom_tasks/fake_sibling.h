// A sibling service's local API on 127.0.0.1 for the tests: GET
// /service_info answers a chosen record, /service_shutdown closes the
// connection without an answer, as the real services end on it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Trevo::Updater::Testing {

class FakeSibling {
 public:
  explicit FakeSibling(std::string serviceInfoJson);
  ~FakeSibling();
  FakeSibling(const FakeSibling&) = delete;
  FakeSibling& operator=(const FakeSibling&) = delete;

  int port() const { return port_; }
  // The request lines received ("GET /api/v1/service_info").
  std::vector<std::string> requests() const;

 private:
  void serve();

  std::string info_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace Trevo::Updater::Testing
