// Fake peers for the remote devices' tests, on 127.0.0.1 and an ephemeral
// port: a remote-connection server whose answers each test scripts, and an
// Android driver service that frames its replies with a NUL.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <bson/bson.h>

#include "driver/remote/rpc_packet.h"

namespace Plix10::FiscalPrinter::Remote::Testing {

// A TCP listener that hands each client's bytes to a callback on its own
// thread, one client at a time.
class FakeListener {
 public:
  FakeListener();
  virtual ~FakeListener();
  FakeListener(const FakeListener&) = delete;
  FakeListener& operator=(const FakeListener&) = delete;

  int port() const { return port_; }
  int connections();
  // Waits (generously) until `count` connections were accepted.
  bool waitConnections(int count);
  // Stops listening and drops the client: connects are refused from then on.
  void goAway();

 protected:
  // Called with the client's descriptor and every chunk read from it; a
  // return of false closes the client.
  virtual bool onBytes(int client, std::string& pending) = 0;
  void stop();

 private:
  void run();

  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  int connections_ = 0;
  std::thread thread_;
};

// False when the peer is gone.
bool writeAll(int fd, const std::string& bytes);
std::string hex(const std::string& bytes);

// One received packet, raw.
struct RawPacket {
  std::string header;  // 31 bytes
  std::string body;
  PacketHeader fields;
};

class FakeRpcServer : public FakeListener {
 public:
  // What a test's handler did with a packet.
  enum class Action { Default, Handled, Close };
  // Answers one packet; `client` is where to write.
  using Handler = std::function<Action(int client, const RawPacket& packet)>;

  FakeRpcServer();
  ~FakeRpcServer() override;

  // The default answers: CONNECT OK, PONG, RESPONSE with "e" 0 and the
  // outputs of `responseParams`, SERVER INFO; a test's handler runs first
  // and may answer itself or close the connection.
  void setHandler(Handler handler);
  std::vector<RawPacket> packets();
  std::vector<RawPacket> packetsOfType(int type);

  static std::string packet(int type, int id, const std::string& body,
                            const std::array<uint8_t, kDeviceIdSize>& deviceID = kDeviceId,
                            uint32_t sign = kPacketSign);
  static void answer(int client, int type, int id, const std::string& body = std::string());
  // {"e": {"c": code, "d": text}} with "p" from the JSON text of parameters
  // ([{"t":3,"s":0,"n":65559,"v":"123"}]) when given.
  static std::string responseBody(int code, const std::string& description, const std::string& paramsJson = "");
  static std::string bsonOfJson(const std::string& json);

  static constexpr std::array<uint8_t, kDeviceIdSize> kDeviceId = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // The outputs of every RESPONSE of the default answer (JSON of the "p" array).
  std::string responseParams = "[]";

 protected:
  bool onBytes(int client, std::string& pending) override;

 private:
  std::mutex mutex_;
  Handler handler_;
  std::vector<RawPacket> packets_;
};

class FakeAndroidService : public FakeListener {
 public:
  // The reply to one request text (NUL excluded); a returned nullopt-like
  // empty `close` closes the connection instead.
  struct Reply {
    std::string bytes;  // written as they are (the NUL included by the test)
    bool closeAfter = false;
    bool closeBefore = false;
    bool streamWithoutEnd = false;  // bytes without a NUL until the client goes
  };
  using Handler = std::function<Reply(const std::string& request)>;

  FakeAndroidService();
  ~FakeAndroidService() override;
  void setHandler(Handler handler);
  std::vector<std::string> requests();

 protected:
  bool onBytes(int client, std::string& pending) override;

 private:
  std::mutex mutex_;
  Handler handler_;
  std::vector<std::string> requests_;
};

}  // namespace Plix10::FiscalPrinter::Remote::Testing
