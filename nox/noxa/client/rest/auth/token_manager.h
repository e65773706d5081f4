// The agent's identity towards the platform: the agent id, its secret, the
// session id, the application id and the current access token. Registers
// when no identity is stored, renews the token shortly before it expires,
// and polls the registration server for the connection windows' time-outs.
// What outlives a restart is kept in the agent's key store over the bus.
#pragma once

#include <mutex>
#include <thread>
#include <utility>

#include <json/value.h>

#include "nox/noxa/bus/event_bus.h"
#include "nox/noxa/client/rest/auth/auth_client.h"
#include "nox/noxa/client/rest/auth/signal_queue.h"
#include "services/platform/random.h"

namespace Nox::Auth {

inline constexpr const char* kAgentVersion = "0.2.2.0";

struct JwtTimes {
  std::chrono::system_clock::time_point issuedAt;
  std::chrono::system_clock::time_point expiresAt;
};

// The token's iat and exp, read without a signature check: the agent holds
// no key for the token and bases no access decision on its claims; it only
// schedules the renewal by them.
Plix10::Services::Result<JwtTimes> GetJWTTimeInfo(const std::string& token);

class TokenManager {
 public:
  TokenManager(IClient& client, std::shared_ptr<Bus::EventBus> eb, const Logging::Logger& log,
               Plix10::Services::Context ctx,
               std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime(),
               std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom());
  // Stops the poller.
  ~TokenManager();
  TokenManager(const TokenManager&) = delete;
  TokenManager& operator=(const TokenManager&) = delete;

  Plix10::Services::Error Init();
  Plix10::Services::Result<std::string> GetToken();
  void StartTimeoutPollingOnStart();

  SingleSlotQueue<Signal>& GetTimeoutChannel() { return timeoutChanged_; }
  SingleSlotQueue<Signal>& GetTTLChannel() { return ttl_; }
  void SetTimeoutChannel() { timeoutChanged_.put({}); }
  void SetTTLChannel() { ttl_.put({}); }

  // Read by several tasks while others replace them; never waits for a
  // renewal in progress.
  std::string AUID() const;
  std::string AppUID() const;
  void SetAppUID(std::string appUid);
  std::string SessionID() const;
  std::string CurrentToken() const;

 private:
  Plix10::Services::Result<Json::Value> readParam(const std::string& key);
  void writeParam(const std::string& key, Json::Value value);
  Plix10::Services::Result<std::string> readText(const std::string& key);
  std::pair<int64_t, bool> readInt64FromBolt(const std::string& key);
  std::pair<std::string, bool> readStringFromBolt(const std::string& key);

  Plix10::Services::Result<std::string> getSecret();
  Plix10::Services::Result<std::string> getAppUID();
  Plix10::Services::Error getAUID(const std::string& secret, const std::string& sessionId);
  Plix10::Services::Result<std::string> refreshToken();
  void updateTimeoutsIfChanged(const TimeoutResponse& timeouts);
  void offerDelay(std::chrono::nanoseconds delay);
  void startTimeoutUpdater(std::chrono::nanoseconds firstDelay);
  void poll(std::chrono::nanoseconds firstDelay);
  bool sleepPoller(std::chrono::nanoseconds delay);
  // The panic text, with the random source's error after it when withCause.
  std::string newTemporaryId(const char* panicText, bool withCause);

  std::mutex mu_;
  IClient& client_;
  std::shared_ptr<Bus::EventBus> eb_;
  const Logging::Logger& log_;
  Plix10::Services::Context ctx_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
  std::shared_ptr<Plix10::Services::RandomSource> random_;

  mutable std::mutex identityMutex_;
  std::string currentToken_;
  std::string auid_;
  std::string appUid_;
  std::string secret_;
  std::string sessionId_;

  std::once_flag timeoutUpdaterOnce_;
  std::thread poller_;
  SingleSlotQueue<std::chrono::nanoseconds> sleepReset_;
  SingleSlotQueue<Signal> timeoutChanged_;
  SingleSlotQueue<Signal> ttl_;
  std::mutex sleepMutex_;
  std::optional<Plix10::Services::Context> currentSleep_;
};

}  // namespace Nox::Auth
