// Every wait and pause of the two remote devices, the server's port and the
// bound on an Android reply, in one place. The defaults are those of the real peers; tests shorten them
// and point the port at their fake server instead of switching anything
// process-wide.
#pragma once

#include <cstddef>

namespace Plix10::FiscalPrinter::Remote {

struct RemoteTimings {
  int serverPort = 19524;              // the remote-connection server's TCP port
  int keepAliveWait = 5000;            // silence before each PING of a running request
  int keepAlivePings = 5;              // unanswered PINGs before the request is given up
  int rewritePause = 1000;             // between a failed write and the reopen
  int busyPause = 1000;                // after a DEVICE BUSY answer to CONNECT
  int queryLimit = 5000;               // answer of a server query
  int temporaryConnectTimeout = 5000;  // connect of a server query's own connection
  int temporaryWait = 5000;            // each read on that connection
  int androidReconnectPause = 5000;    // before each reopen after a lost Android reply
  // An Android reply that runs on past this without its NUL is refused.
  size_t androidReplyLimit = 64u * 1024u * 1024u;
};

}  // namespace Plix10::FiscalPrinter::Remote
