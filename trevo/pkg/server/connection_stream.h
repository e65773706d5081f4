// One accepted connection as the HTTP library reads and writes it: reads
// are buffered, wait at most the read time-out each, and stop at a budget
// of bytes per request (its head, then its body at the route's bound), so
// that no request makes the server read more than its route takes, in any
// framing: a long line, a chunked body or chunk headers without end.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

namespace Trevo::Server {

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int socket, std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

  // Waits until the next request's first byte is here (true), or until
  // the wait is over or the peer has gone (false).
  bool awaitRequest(std::chrono::milliseconds wait);
  // Before a request: one empty line where its request line is expected
  // is passed over (a client may end a body with a line end of its own);
  // true when there was one.
  bool skipEmptyLine();
  // A new request starts: at most budget bytes until allow() says more.
  void startRequest(size_t budget);
  // The rest of the current request may take budget more bytes.
  void allow(size_t budget);
  // Whether a read stopped at the budget.
  bool overBudget() const { return overBudget_; }
  // The most bytes one request of this connection has taken so far.
  size_t largestRequest() const { return largestRequest_; }
  // After this answer the connection ends (its request was not read whole).
  void closeAfterAnswer() { closeAfterAnswer_ = true; }
  bool closing() const { return closeAfterAnswer_; }
  // The bytes of the current request's head as they came, from its first
  // byte to here; the recording stops with this call.
  std::string takeHead();
  // The head has not been taken: the library answers the request itself,
  // before the setup, and the connection ends with that answer.
  bool headUntaken() const { return recordingHead_; }
  // The current request is answered 400 before routing (its head's framing
  // is unsound), and the connection ends with that answer.
  void refuseRequest() {
    refused_ = true;
    closeAfterAnswer_ = true;
  }
  bool refused() const { return refused_; }

 private:
  bool waitFor(short events, std::chrono::milliseconds wait) const;
  // At least count bytes (within the buffer's size) are buffered, unless
  // the peer stops or ends first.
  bool buffered(size_t count);

  const int socket_;
  const std::chrono::milliseconds readTimeout_;
  const std::chrono::milliseconds writeTimeout_;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t left_ = 0;
  size_t taken_ = 0;  // by the current request
  size_t largestRequest_ = 0;
  bool overBudget_ = false;
  bool lineEnded_ = false;  // the current request's line has ended
  bool closeAfterAnswer_ = false;
  bool refused_ = false;
  bool recordingHead_ = false;
  std::string head_;
};

// The stream of the connection served on this thread, or none.
ConnectionStream* currentStream();
void setCurrentStream(ConnectionStream* stream);

}  // namespace Trevo::Server
