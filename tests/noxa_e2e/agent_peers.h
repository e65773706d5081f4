// The peers of the built agent's end-to-end runs: the scripted platform on
// the real broker, the broker's own record of connections and
// subscriptions, and waits on conditions with generous deadlines.
#pragma once

#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/client/mqtt/mqtt_client.h"
#include "nox/noxa/client/mqtt/test_broker.h"
#include "services/platform/json_reader.h"

namespace Nox::EndToEnd {

using namespace std::chrono_literals;

// The agent's runs hold waits that cannot be shortened from outside
// (registration spread below 30 s, connection spread below 10 s, windows).
inline constexpr auto kGenerous = 120s;

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds within = kGenerous) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

struct Received {
  std::string topic;
  std::string payload;
  int qos = 0;
};

// Takes everything the agents send (a wildcard fills a whole level, so the
// "svc:" prefix is checked here) and publishes commands and answers.
// Each platform has a client id of its own: the broker drops an older
// session when another client connects under the same id.
class FakePlatform {
 public:
  FakePlatform(const std::string& broker, std::string auid, const Logging::Logger& log)
      : auid_(std::move(auid)), client_(broker, "platform-" + auid_, "t", "p1", log) {
    EXPECT_EQ(client_.Connect(Plix10::Services::Context()), nullptr);
    auto subscribed = client_.Subscribe("external/+/+/#", 2, [this](Mqtt::Client&, const Mqtt::Message& message) {
      if (message.topic.rfind("external/svc:", 0) != 0) return;
      std::lock_guard lock(mutex_);
      received_.push_back({message.topic, message.payload, message.qos});
    });
    EXPECT_TRUE(subscribed.WaitTimeout(30s));
  }

  void send(const std::string& service, const std::string& operation, const std::string& payload) {
    EXPECT_EQ(client_.Publish("external/agent:" + auid_ + "/svc:" + service + "/" + operation, 1, false, payload),
              nullptr);
  }
  std::vector<Received> on(const std::string& service, const std::string& operation) {
    const std::string topic = "external/svc:" + service + "/agent:" + auid_ + "/" + operation;
    std::lock_guard lock(mutex_);
    std::vector<Received> out;
    for (const auto& r : received_)
      if (r.topic == topic) out.push_back(r);
    return out;
  }
  // The agent is online only in its windows: a message published while it
  // is away is lost, so the platform sends again until the effect shows.
  template <class Effect>
  bool sendUntil(const std::string& service, const std::string& operation, const std::string& payload, Effect effect) {
    auto lastSent = std::chrono::steady_clock::now() - 1h;
    return eventually([&] {
      if (effect()) return true;
      if (std::chrono::steady_clock::now() - lastSent > 3s) {
        send(service, operation, payload);
        lastSent = std::chrono::steady_clock::now();
      }
      return false;
    });
  }

 private:
  std::string auid_;
  std::mutex mutex_;
  std::vector<Received> received_;
  // Last, so that it goes first: its delivery thread writes the record.
  Mqtt::Client client_;
};

inline std::string statusOf(const Received& received) {
  auto parsed = Plix10::Services::parseJsonStrict(received.payload);
  return parsed ? (*parsed)["status"].asString() : "<" + received.payload + ">";
}

// The statuses of one task, with their QoS, in the order received.
inline std::vector<std::string> statusesOf(const std::vector<Received>& received, const std::string& task) {
  std::vector<std::string> out;
  for (const auto& r : received) {
    auto parsed = Plix10::Services::parseJsonStrict(r.payload);
    if (parsed && (*parsed)["task"].asString() == task)
      out.push_back((*parsed)["status"].asString() + "/" + std::to_string(r.qos));
  }
  return out;
}

// Lines of the broker's log holding both texts.
inline size_t brokerLines(const Mqtt::Testing::TestBroker& broker, const std::string& what, const std::string& who) {
  std::istringstream text(broker.log());
  size_t count = 0;
  for (std::string line; std::getline(text, line);)
    count += line.find(what) != std::string::npos && line.find(who) != std::string::npos;
  return count;
}

inline int portOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

}  // namespace Nox::EndToEnd
