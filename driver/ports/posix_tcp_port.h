// The TCP client ports on POSIX sockets. PosixTcpPort is the plain client of
// every TCP user other than the register; PosixFastTcpPort (its own header)
// is the register's connection. Both share the open sequence and the read
// loop kept here.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>

#include "driver/ports/host_resolver.h"
#include "driver/ports/tcp_port.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

class PosixTcpBase : public TcpPort {
 public:
  ~PosixTcpBase() override;

  // The name service of the open; the system's unless a test gives its own.
  void setResolver(HostResolver resolver) { resolver_ = std::move(resolver); }
  // Also ends a wake for close: the port may be opened again.
  void close() override;
  void wakeForClose() override;
  bool isOpened() const override { return socket_.load() != -1; }
  int read(unsigned char* buffer, int size) override;
  void purge(bool flag) override;
  void applyWaitTimeouts() override;
  bool isWithIntegrityControl() const override { return true; }
  void interruptIdleWait() override;
  bool waitReadable(int ms) override;
  bool hasBufferedInput() const override { return !received_.empty(); }
  int localPort() const override;

  virtual void internalClose();

 protected:
  // fast: the register's connection (every message written, quick
  // acknowledgements, no wake-up pair, -1 for a receive that fails).
  PosixTcpBase(const std::string& tag, bool fast, const wchar_t* className);

  // Open steps 2 to 8 shared by both ports; the wake-up descriptor, when the
  // port has one, ends the connect wait.
  void openConnection();
  void setConnectionLost(bool lost = true) { connectionLost_ = lost; }
  bool connectionLost() const { return connectionLost_; }
  int socketDescriptor() const { return socket_.load(); }
  void requestQuickAck() const;
  bool logOn() const { return fast_ || isLog(); }
  bool closeWoken() const { return closeWoken_.load(); }
  // The wake-up pair's ends; -1 for the register's port, which has none.
  int wakeReadEnd() const { return wakeRead_; }
  int wakeWriteEnd() const { return wakeWrite_; }

 private:
  void releaseSocket();
  // Takes a pending interruption; true when there was one.
  bool takeInterruption();
  // True while a wake for close holds; a signal that a close already
  // answered is emptied from the pair instead.
  bool wokenForClose();

  const bool fast_;
  const wchar_t* className_;
  std::atomic<int> socket_{-1};
  std::atomic<bool> connectionLost_{false};
  Utils::CmdBuf received_;
  // Signalled by interruptIdleWait; a read watches it only in
  // return-if-no-data mode, so a request's own reads never see it.
  const int interruptFd_;
  // Made with the port and kept until it goes, so that the thread that
  // wakes the port never meets an end that the port's user replaces.
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> closeWoken_{false};
  HostResolver resolver_ = &systemResolve;
};

class PosixTcpPort : public PosixTcpBase {
 public:
  explicit PosixTcpPort(const std::string& tag);
  ~PosixTcpPort() override;

  void open() override;
  int write(const unsigned char* data, int size) override;

  // The largest of the socket and the two wake-up ends, for a descriptor
  // count.
  int maxSocket() const;
};

}  // namespace Plix10::Ports
