// Test peers of the MQTT client: a real broker process on free loopback
// ports (plain and TLS, verbose log), and a listener that records the
// client's CONNECT packet and never answers it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "services/testkit/test_ca.h"

namespace Nox::Mqtt::Testing {

// A loopback port free at the time of the call (the test kit's choice).
int freeLoopbackPort();

class TestBroker {
 public:
  // Starts the broker in folder; the TLS listener serves a certificate of
  // the test CA made there.
  // The ports come from choosePort (by default a loopback port free at the
  // time of the call).
  explicit TestBroker(const std::filesystem::path& folder, std::function<int()> choosePort = freeLoopbackPort);
  ~TestBroker();

  std::string plainUrl() const { return "mqtt://127.0.0.1:" + std::to_string(plainPort_); }
  std::string tlsUrl() const { return "mqtts://localhost:" + std::to_string(tlsPort_); }
  const Plix10::Services::Testing::TestCertificates& certificates() const { return certificates_; }
  // Waits (generous deadline) until the broker's log holds the text.
  bool waitForLog(const std::string& text) const;
  std::string log() const;
  // Stops the broker process as a hung peer would: its sockets stay open
  // and nothing is read from them; thaw lets it go on.
  void freeze();
  void thaw();
  pid_t pid() const { return pid_; }

 private:
  // Starts the broker on the chosen ports; false when it could not bind them.
  bool start();

  std::filesystem::path folder_;
  Plix10::Services::Testing::TestCertificates certificates_;
  int plainPort_ = 0;
  int tlsPort_ = 0;
  pid_t pid_ = -1;
};

// The fields of an MQTT 3.1.1 CONNECT packet.
struct ConnectPacket {
  std::string protocolName;
  int protocolLevel = 0;
  int flags = 0;
  int keepAlive = 0;
  std::string clientId;
  std::string willTopic;
  std::string willPayload;
  std::string userName;
  std::string password;
  bool cleanSession() const { return flags & 0x02; }
  bool willFlag() const { return flags & 0x04; }
  int willQos() const { return (flags >> 3) & 0x03; }
  bool willRetain() const { return flags & 0x20; }
};

// Accepts one connection, reads its CONNECT and holds the socket open
// without answering.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
  // Waits (generous deadline) for the packet; false when none came.
  bool waitForConnect(ConnectPacket& packet);

 private:
  int listener_ = -1;
  int port_ = 0;
};

// Whether something accepts connections on the loopback port.
bool portAccepts(int port);

}  // namespace Nox::Mqtt::Testing
