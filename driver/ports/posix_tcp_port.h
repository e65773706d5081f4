// The TCP client ports on POSIX sockets. PosixTcpPort is the plain client of
// every TCP user other than the register; PosixFastTcpPort (its own header)
// is the register's connection. Both share the open sequence and the read
// loop kept here.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>

#include "driver/ports/tcp_port.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

class PosixTcpBase : public TcpPort {
 public:
  ~PosixTcpBase() override;

  void close() override { internalClose(); }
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
  virtual void prepareWakeUp() {}
  virtual int wakeDescriptor() const { return -1; }

 private:
  // Closes the descriptor once, whichever thread gets to it first.
  void releaseSocket();
  // Takes a pending interruption; true when there was one.
  bool takeInterruption();

  const bool fast_;
  const wchar_t* className_;
  std::atomic<int> socket_{-1};
  std::atomic<bool> connectionLost_{false};
  Utils::CmdBuf received_;
  // Signalled by interruptIdleWait; a read watches it only in
  // return-if-no-data mode, so a request's own reads never see it.
  const int interruptFd_;
};

class PosixTcpPort : public PosixTcpBase {
 public:
  explicit PosixTcpPort(const std::string& tag);
  ~PosixTcpPort() override;

  void open() override;
  int write(const unsigned char* data, int size) override;
  void internalClose() override;

  // Makes the wake-up pipe on first use and empties it, so that only a close
  // after this point ends the coming connect wait.
  void generateSelfPipePair();
  int maxSocket() const;

 protected:
  void prepareWakeUp() override { generateSelfPipePair(); }
  int wakeDescriptor() const override { return wakeRead_; }

 private:
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace Plix10::Ports
