// The HTTP server under the API frame: the library's router and request
// parser over connections served here, each on a stream that bounds what a
// request may make the server read, each watched by the connection guard,
// and a listen queue deep enough that a burst of connections is queued
// rather than dropped (a dropped connection waits a second or more before
// its peer tries again).
#pragma once

#include <chrono>
#include <functional>

#include <httplib.h>

#include "trevo/pkg/server/connection_guard.h"
#include "trevo/pkg/server/connection_stream.h"

namespace Trevo::Server {

class FrameHttpServer : public httplib::Server {
 public:
  // Called once the head of a request is read, before it is routed.
  using RequestSetup = std::function<void(httplib::Request&, ConnectionStream&)>;

  // idleTimeout: how long a connection waits for each of its requests.
  FrameHttpServer(ConnectionGuard& guard, RequestSetup setup, std::chrono::milliseconds idleTimeout)
      : guard_(guard), setup_(std::move(setup)), idleTimeout_(idleTimeout) {}

  // The bytes a request's line and headers may take.
  static constexpr size_t kHeadBudget = 64 * 1024;
  // A request line past the library's own bound is answered 414, also one
  // that runs past the budget.
  static_assert(kHeadBudget > CPPHTTPLIB_REQUEST_URI_MAX_LENGTH);

  // After a bind: the listen queue as deep as the system allows.
  void deepenListenQueue();

  // Serves a connected socket on the calling thread as if the listener had
  // accepted it, then closes it, so that tests and the fuzz target can hand
  // the frame raw bytes without a listener. Answers the most bytes one
  // request of the connection made the server read.
  size_t serveConnection(socket_t sock);

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Without a listener no stop of it ends the connection.
  bool serve(socket_t sock, bool listening, size_t& largestRequest);

  ConnectionGuard& guard_;
  const RequestSetup setup_;
  const std::chrono::milliseconds idleTimeout_;
};

}  // namespace Trevo::Server
