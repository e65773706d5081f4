#include "trevo/pkg/server/frame_http_server.h"

#include <sys/socket.h>
#include <unistd.h>

namespace Trevo::Server {

namespace {

std::chrono::milliseconds duration(time_t seconds, time_t microseconds) {
  return std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
}

}  // namespace

void FrameHttpServer::deepenListenQueue() {
  const socket_t listening = svr_sock_;
  // The system caps the depth at its own limit (somaxconn).
  if (listening != INVALID_SOCKET) ::listen(listening, 65535);
}

bool FrameHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                          duration(write_timeout_sec_, write_timeout_usec_));
  guard_.attach(sock);
  setCurrentStream(&stream);
  bool served = true;
  // A connection waits for each request as long as an idle keep-alive
  // does, its first one included.
  const std::chrono::seconds idle(keep_alive_timeout_sec_);
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.awaitRequest(idle)) break;
    stream.startRequest(kHeadBudget);
    bool closed = false;
    served = process_request(stream, left == 1, closed,
                             [this, &stream](httplib::Request& request) { setup_(request, stream); });
    guard_.handling(false);
    if (!served || closed || stream.closing()) break;
  }
  setCurrentStream(nullptr);
  guard_.detach();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace Trevo::Server
