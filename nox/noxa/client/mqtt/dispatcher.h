// Hands incoming messages to their handlers on a thread of its own, one at
// a time and in arrival order. The library's network thread only queues:
// a handler that publishes at QoS 1 or 2 and waits for the acknowledgement
// would otherwise block the very thread that must receive it.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "nox/noxa/client/mqtt/mqtt_client.h"

namespace Nox::Mqtt {

class Dispatcher {
 public:
  explicit Dispatcher(Client& client);
  ~Dispatcher();

  // The handler for a topic filter; a later one for the same filter wins.
  void setHandler(const std::string& filter, MessageHandler handler);
  void removeHandler(const std::string& filter);
  void deliver(Message message);

 private:
  void run();

  Client& client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> queue_;
  std::vector<std::pair<std::string, MessageHandler>> handlers_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace Nox::Mqtt
