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
  size_t largestRequest = 0;
  return serve(sock, true, largestRequest);
}

size_t FrameHttpServer::serveConnection(socket_t sock) {
  size_t largestRequest = 0;
  serve(sock, false, largestRequest);
  return largestRequest;
}

bool FrameHttpServer::serve(socket_t sock, bool listening, size_t& largestRequest) {
  ConnectionStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                          duration(write_timeout_sec_, write_timeout_usec_));
  guard_.attach(sock);
  setCurrentStream(&stream);
  bool served = true;
  // A connection waits for each request as long as an idle keep-alive
  // does, its first one included.
  for (size_t left = keep_alive_max_count_; left > 0 && (!listening || svr_sock_ != INVALID_SOCKET); --left) {
    if (!stream.awaitRequest(idleTimeout_)) break;
    if (stream.skipEmptyLine() && !stream.awaitRequest(idleTimeout_)) break;
    stream.startRequest(kHeadBudget);
    bool closed = false;
    // The library answers a head it could not read or parse itself, before
    // the setup: where that request ends, and so where the next one would
    // begin, is unknown, and the connection ends with the answer.
    bool headRead = false;
    served = process_request(stream, left == 1, closed, [this, &stream, &headRead](httplib::Request& request) {
      headRead = true;
      setup_(request, stream);
    });
    guard_.handling(false);
    if (!served || closed || !headRead || stream.closing()) break;
  }
  largestRequest = stream.largestRequest();
  setCurrentStream(nullptr);
  guard_.detach();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace Trevo::Server
