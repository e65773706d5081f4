// One connection object: a libmosquitto session made from the Client's
// options, driven by a network thread of its own. The thread connects,
// retries a first connection every 5 s, and after a lost session
// reconnects with a doubling pause up to 10 min.
#pragma once

#include <condition_variable>
#include <map>
#include <thread>

#include "nox/noxa/client/mqtt/mqtt_client.h"

struct mosquitto;
struct mosquitto_message;

namespace Nox::Mqtt {

class Connection : public SessionLink {
 public:
  Connection(SessionOptions options, const Logging::Logger& log, std::shared_ptr<std::atomic<long long>> attempts,
             std::shared_ptr<Dispatcher> dispatcher);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts the network thread and waits for the broker's answer; on no
  // answer within the wait the attempt is stopped.
  Plix10::Services::Error connect(std::chrono::nanoseconds wait) override;
  // Sends DISCONNECT, lets the thread flush for a quiet period, stops it.
  void disconnect() override;
  // The session is up or the network thread is re-establishing it.
  bool active() override;
  Plix10::Services::Error publish(const std::string& topic, int qos, bool retained, const std::string& payload,
                                  std::chrono::nanoseconds wait) override;
  Token subscribe(const std::string& topic, int qos) override;
  Token unsubscribe(const std::vector<std::string>& topics) override;
  // Shuts the socket as a failing network would (tests).
  void cutSocket() override;

 private:
  void run();
  void stopThread(std::chrono::milliseconds quiet);
  Token track(int mid, Plix10::Services::Error early = {});
  void finish(int mid, Plix10::Services::Error error);

  static void onConnect(mosquitto*, void* self, int rc);
  static void onDisconnect(mosquitto*, void* self, int rc);
  static void onPublish(mosquitto*, void* self, int mid);
  static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
  static void onUnsubscribe(mosquitto*, void* self, int mid);
  static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

  SessionOptions options_;
  const Logging::Logger& log_;
  std::shared_ptr<std::atomic<long long>> attempts_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::string host_;
  int port_ = 1883;
  bool tls_ = false;
  Plix10::Services::Error setupError_;
  mosquitto* mosq_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  bool running_ = false;
  bool stopping_ = false;
  bool sessionUp_ = false;
  bool everConnected_ = false;
  int connackRc_ = -1;  // -1 until the broker answered
  std::map<int, Token> pending_;
  std::map<int, Plix10::Services::Error> early_;
};

}  // namespace Nox::Mqtt
