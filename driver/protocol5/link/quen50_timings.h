// Every wait and pause of the protocol-5 link and its transports in one
// place. The defaults are the register's; tests shorten them so that the
// recovery paths run in milliseconds instead of seconds.
#pragma once

namespace Plix10::FiscalPrinter::Quen {

struct Quen50Timings {
  int defaultTimeout = 5000;      // T of an exchange when the caller gives none
  int frameByteTimeout = 5000;    // each byte inside a frame
  int pollWindow = 15;            // the receive thread's look at an idle port
  int pollPeriod = 50;            // pause between receive-thread passes
  int otherChannelGrace = 50;     // extra wait per frame of another channel
  int ackWait = 1000;             // acknowledgement on ports without integrity control
  int repeatAnswerWait = 5000;    // answer after a repeat request
  int taskStatusWait = 1000;      // answer of a task-status request; re-wait while running
  int busyPause = 100;            // receiver busy
  int overflowPause = 500;        // device buffer full (application channels)
  int simpleOverflowPause = 100;  // device buffer full (simple, boot and task-status channels)
  int reopenPause = 1000;         // after reopening the port during task-status polling
  int reconnectDelay = 2000;      // application channels: pause before each reopen
  int reconnectAttempts = 5;
  int simpleReconnectDelay = 5000;  // simple channel: one reopen after this pause
  int packetSizeTimeout = 1000;     // task-status query of a channel's packet size
  // Divides the callers' own answer timeouts (a document's 45 s) for tests
  // that wait one out; never below defaultTimeout. 1 leaves them alone.
  int commandTimeoutDivisor = 1;

  // Everything divided down for tests; ratios between the waits stay.
  static Quen50Timings scaled(int divisor) {
    Quen50Timings t;
    for (int* value : {&t.defaultTimeout, &t.frameByteTimeout, &t.ackWait, &t.repeatAnswerWait, &t.taskStatusWait,
                       &t.busyPause, &t.overflowPause, &t.simpleOverflowPause, &t.reopenPause, &t.reconnectDelay,
                       &t.simpleReconnectDelay, &t.packetSizeTimeout}) {
      *value = *value / divisor > 0 ? *value / divisor : 1;
    }
    return t;
  }
};

}  // namespace Plix10::FiscalPrinter::Quen
