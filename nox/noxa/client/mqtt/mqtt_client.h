// The agent's one MQTT session with the platform's broker. The Client fixes
// the identity (client id, user name, the access token as password), the
// session options and the connection-break will, and serialises its users
// (listener, statistics sender, platform client) with bounded waits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nox/noxa/client/mqtt/mqtt_token.h"
#include "nox/noxa/logger/logger.h"
#include "services/platform/context.h"
#include "services/platform/error.h"
#include "services/platform/time_source.h"

namespace Nox::Mqtt {

class Client;
class Connection;
class Dispatcher;
struct SessionOptions;

struct Message {
  std::string topic;
  std::string payload;
  int qos = 0;
};

using MessageHandler = std::function<void(Client& client, const Message& message)>;
using ClientOption = std::function<void(Client&)>;

// What the Client asks of one connection object. In service it is always
// the broker connection; a harness that has no broker (the fuzz target of
// the command handlers) puts a recording one in its place.
class SessionLink {
 public:
  virtual ~SessionLink() = default;
  virtual Plix10::Services::Error connect(std::chrono::nanoseconds wait) = 0;
  virtual void disconnect() = 0;
  virtual bool active() = 0;
  virtual Plix10::Services::Error publish(const std::string& topic, int qos, bool retained, const std::string& payload,
                                          std::chrono::nanoseconds wait) = 0;
  virtual Token subscribe(const std::string& topic, int qos) = 0;
  virtual Token unsubscribe(const std::vector<std::string>& topics) = 0;
  virtual void cutSocket() = 0;
};

// Makes each connection object from the options; incoming messages go to
// the dispatcher, which hands them to the subscribed handlers.
using LinkFactory =
    std::function<std::unique_ptr<SessionLink>(const SessionOptions& options, std::shared_ptr<Dispatcher> dispatcher)>;

// The agent's own application is verified: the will is set from the start.
ClientOption WithVerified(bool verified);
// Upper bound of the random delay before each Connect; 0 for none.
ClientOption WithConnectJitter(std::chrono::nanoseconds bound);
// The clock of the jitter wait (tests).
ClientOption WithTimeSource(std::shared_ptr<Plix10::Services::TimeSource> time);
// Connection objects from the factory instead of the broker (harnesses).
ClientOption WithLinkFactory(LinkFactory factory);

// The topic of the will that tells the platform the agent's link broke.
std::string connectionBreakTopic(const std::string& auid);

// What every connection object is made from.
struct SessionOptions {
  std::string broker;  // mqtt://host:port or mqtts://host:port
  std::string clientId;
  std::string userName;
  std::string password;
  bool cleanSession = false;
  int keepAliveSeconds = 30;
  bool willSet = false;
  std::string willTopic;
  int willQos = 2;
  bool willRetained = false;
};

class Client {
 public:
  Client(const std::string& address, const std::string& auid, const std::string& token, const std::string& sessionId,
         const Logging::Logger& log, const std::vector<ClientOption>& options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Plix10::Services::Error Connect(const Plix10::Services::Context& context);
  void Disconnect();
  // A new connection object with the token as password (and the will as
  // last set), connected with the wait of Connect.
  Plix10::Services::Error UpdateCredentials(const std::string& token);
  // True while the session is up or the library is re-establishing it.
  bool IsConnected();
  Plix10::Services::Error Publish(const std::string& topic, int qos, bool retained, const std::string& payload);
  Token Subscribe(const std::string& topic, int qos, MessageHandler handler);
  Token Unsubscribe(const std::vector<std::string>& topics);
  void SetConnectionBreakWill(const std::string& auid);

  // Called after every successful credentials update; a new connection
  // object knows no subscriptions, so listeners restore theirs here.
  // Returns a number for unsubscribing.
  size_t OnCredentialsUpdated(std::function<void()> notice);
  void RemoveCredentialsNotice(size_t id);

  // The options the next connection object is made from (tests).
  SessionOptions sessionOptions();
  // Shuts the session's socket as a failing network would (tests).
  void cutConnectionForTest();

  static constexpr std::chrono::seconds kOperationWait{5};
  // The largest incoming payload: a business application's gRPC link
  // takes messages of up to 4 MiB, and nothing larger could reach it.
  static constexpr size_t kMaxIncomingPayload = 4 * 1024 * 1024;

 private:
  friend ClientOption WithVerified(bool);
  friend ClientOption WithConnectJitter(std::chrono::nanoseconds);
  friend ClientOption WithTimeSource(std::shared_ptr<Plix10::Services::TimeSource>);
  friend ClientOption WithLinkFactory(LinkFactory);

  std::unique_ptr<SessionLink> makeLink();
  Plix10::Services::Error connectLocked();
  void disconnectLocked();
  void setWillLocked(const std::string& auid);

  std::mutex mu_;
  const Logging::Logger& log_;
  SessionOptions options_;
  bool verified_ = false;
  std::chrono::nanoseconds connectJitter_{0};
  std::shared_ptr<Plix10::Services::TimeSource> time_;
  std::shared_ptr<std::atomic<long long>> reconnectAttempts_;
  std::shared_ptr<Dispatcher> dispatcher_;
  LinkFactory linkFactory_;
  std::unique_ptr<SessionLink> connection_;

  std::mutex noticesMutex_;
  size_t nextNoticeId_ = 1;
  std::vector<std::pair<size_t, std::function<void()>>> notices_;
};

}  // namespace Nox::Mqtt
