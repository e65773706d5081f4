// remotesim [port]: serves driver handles over the remote-connection
// protocol on 127.0.0.1 (default port 19524) until interrupted.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tools/remotesim/serving_server.h"

namespace {
// The handler does no more than store to this flag, which is what a signal handler may do at any
// moment.
volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // A text that is not a number becomes 0, and the system then picks a free port; the line printed
  // below therefore asks the server for it.
  const int port = argc > 1 ? std::atoi(argv[1]) : 19524;
  RemoteSim::ServingServer server;
  if (server.start(port) < 0) {
    std::fprintf(stderr, "remotesim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("remotesim: serving on 127.0.0.1:%d\n", server.port());
  // Output to a pipe is buffered, so without the flush a waiting parent process would not see the
  // line.
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!interrupted) ::pause();
  server.stop();
  return 0;
}
