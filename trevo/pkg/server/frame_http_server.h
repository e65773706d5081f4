// The HTTP server under the API frame: the library's router and request
// parser over connections served here, each on a stream that bounds what a
// request may make the server read, each watched by the connection guard,
// and a listen queue deep enough that a burst of connections is queued
// rather than dropped (a dropped connection waits a second or more before
// its peer tries again).
#pragma once

#include "trevo/pkg/server/connection_guard.h"
#include "trevo/pkg/server/connection_stream.h"

#include <httplib.h>

#include <chrono>
#include <functional>

namespace Trevo::Server {

class FrameHttpServer : public httplib::Server {
 public:
  // Called once the head of a request is read, before it is routed.
  using RequestSetup = std::function<void(httplib::Request&, ConnectionStream&)>;

  FrameHttpServer(ConnectionGuard& guard, RequestSetup setup) : guard_(guard), setup_(std::move(setup)) {}

  // The bytes a request's line and headers may take.
  static constexpr size_t kHeadBudget = 64 * 1024;

  // After a bind: the listen queue as deep as the system allows.
  void deepenListenQueue();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionGuard& guard_;
  const RequestSetup setup_;
};

}  // namespace Trevo::Server
