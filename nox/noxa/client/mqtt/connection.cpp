#include "nox/noxa/client/mqtt/connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <mosquitto.h>

#include "nox/noxa/client/mqtt/dispatcher.h"
#include "nox/noxa/helpers/masking.h"

namespace Nox::Mqtt {

using Plix10::Services::Error;
using Plix10::Services::newError;
using namespace std::chrono_literals;

namespace {

// A first connection that fails is tried again at this pace until it works
// or is given up; a lost session is re-established with a pause doubling
// from the first value up to the ceiling.
constexpr std::chrono::seconds kConnectRetry{5};
constexpr std::chrono::seconds kReconnectFirst{1};
constexpr std::chrono::seconds kReconnectCeiling{600};
constexpr int kLoopTimeoutMs = 100;

void initialiseLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

struct BrokerAddress {
  std::string host;
  int port = 0;
  bool tls = false;
};

// "scheme://host:port"; tcp and mqtt are plain, ssl, tls, mqtts and tcps
// are TLS. A missing port takes the scheme's usual one.
std::optional<BrokerAddress> parseBroker(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return std::nullopt;
  const std::string scheme = url.substr(0, schemeEnd);
  BrokerAddress address;
  if (scheme == "ssl" || scheme == "tls" || scheme == "mqtts" || scheme == "tcps")
    address.tls = true;
  else if (scheme != "tcp" && scheme != "mqtt")
    return std::nullopt;
  std::string rest = url.substr(schemeEnd + 3);
  if (auto slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
  std::string portText;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    address.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') portText = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
    address.host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
  } else {
    address.host = rest;
  }
  if (address.host.empty()) return std::nullopt;
  address.port = address.tls ? 8883 : 1883;
  if (!portText.empty()) {
    char* end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (*end != '\0' || port <= 0 || port > 65535) return std::nullopt;
    address.port = static_cast<int>(port);
  }
  return address;
}

Error libraryError(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return newError(std::strerror(errno));
  return newError(mosquitto_strerror(rc));
}

}  // namespace

Connection::Connection(SessionOptions options, const Logging::Logger& log,
                       std::shared_ptr<std::atomic<long long>> attempts, std::shared_ptr<Dispatcher> dispatcher)
    : options_(std::move(options)), log_(log), attempts_(std::move(attempts)), dispatcher_(std::move(dispatcher)) {
  initialiseLibraryOnce();
  const auto address = parseBroker(options_.broker);
  if (!address) {
    setupError_ = newError("invalid broker address");
    return;
  }
  host_ = address->host;
  port_ = address->port;
  tls_ = address->tls;
  mosq_ = mosquitto_new(options_.clientId.c_str(), options_.cleanSession, this);
  if (!mosq_) {
    setupError_ = newError("cannot create the MQTT session");
    return;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Our own thread drives the network: publishes from other threads are
  // queued to it instead of written in place.
  mosquitto_threaded_set(mosq_, true);
  mosquitto_username_pw_set(mosq_, options_.userName.c_str(), options_.password.c_str());
  if (options_.willSet)
    mosquitto_will_set(mosq_, options_.willTopic.c_str(), 0, nullptr, options_.willQos, options_.willRetained);
  if (tls_) {
    // The broker's certificate and host name are checked against the
    // system's roots, or the file SSL_CERT_FILE names.
    const char* caFile = std::getenv("SSL_CERT_FILE");
    int rc = MOSQ_ERR_SUCCESS;
    if (caFile && *caFile)
      rc = mosquitto_tls_set(mosq_, caFile, nullptr, nullptr, nullptr, nullptr);
    else
      rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(mosq_, false);
    if (rc != MOSQ_ERR_SUCCESS) setupError_ = libraryError(rc);
  }
  mosquitto_connect_callback_set(mosq_, &Connection::onConnect);
  mosquitto_disconnect_callback_set(mosq_, &Connection::onDisconnect);
  mosquitto_publish_callback_set(mosq_, &Connection::onPublish);
  mosquitto_subscribe_callback_set(mosq_, &Connection::onSubscribe);
  mosquitto_unsubscribe_callback_set(mosq_, &Connection::onUnsubscribe);
  mosquitto_message_callback_set(mosq_, &Connection::onMessage);
}

Connection::~Connection() {
  stopThread(0ms);
  if (mosq_) mosquitto_destroy(mosq_);
}

Error Connection::connect(std::chrono::nanoseconds wait) {
  if (setupError_) return Plix10::Services::wrapError("ошибка подключения", setupError_);
  stopThread(0ms);
  std::unique_lock lock(mutex_);
  connackRc_ = -1;
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  const bool answered = changed_.wait_for(lock, wait, [&] { return connackRc_ != -1; });
  const int rc = connackRc_;
  lock.unlock();
  if (answered && rc == 0) return {};
  // An attempt that failed or got no answer is not retried behind the
  // caller's back: the caller decides on retries.
  stopThread(0ms);
  if (!answered) return newError("таймаут подключения к брокеру");
  return Plix10::Services::wrapError("ошибка подключения", newError(mosquitto_connack_string(rc)));
}

void Connection::disconnect() { stopThread(250ms); }

bool Connection::active() {
  std::lock_guard lock(mutex_);
  return running_ && !stopping_;
}

void Connection::stopThread(std::chrono::milliseconds quiet) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  changed_.notify_all();
  // DISCONNECT goes out through the network thread, which gets the quiet
  // period to flush it and what is in flight before it stops.
  mosquitto_disconnect(mosq_);
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, quiet, [&] { return !sessionUp_; });
    running_ = false;
  }
  changed_.notify_all();
  thread_.join();
  std::lock_guard lock(mutex_);
  sessionUp_ = false;
}

void Connection::run() {
  bool firstAttempt = true;
  std::chrono::seconds backOff = kReconnectFirst;
  std::unique_lock lock(mutex_);
  while (running_) {
    const bool stopping = stopping_;
    lock.unlock();
    int rc = MOSQ_ERR_SUCCESS;
    if (mosquitto_socket(mosq_) < 0) {
      if (stopping) {
        lock.lock();
        break;
      }
      rc = firstAttempt ? mosquitto_connect_async(mosq_, host_.c_str(), port_, options_.keepAliveSeconds)
                        : mosquitto_reconnect_async(mosq_);
      firstAttempt = false;
    }
    // The library sends a ping after the keep-alive and closes a
    // session whose ping is not answered within the next keep-alive;
    // it has no ping time-out of its own, so a dead broker is noticed
    // after at most twice the keep-alive.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
    lock.lock();
    if (rc == MOSQ_ERR_SUCCESS || !running_) continue;
    if (stopping_) break;
    std::chrono::seconds pause = kConnectRetry;
    if (everConnected_) {
      pause = backOff;
      backOff = std::min(backOff * 2, kReconnectCeiling);
    }
    if (sessionUp_) pause = 0s;  // a session just lost is tried again at once
    sessionUp_ = false;
    if (changed_.wait_for(lock, pause, [&] { return !running_ || stopping_; })) break;
    if (everConnected_) {
      const long long attempt = ++*attempts_;
      if (auto entry = log_.Debug(); entry.enabled())
        entry.msgf("Выполняется переподключение к MQTT (clientID=%s, attempt=%lld)",
                   Helpers::MaskText(options_.clientId).c_str(), attempt);
    }
    if (connackRc_ == 0) backOff = kReconnectFirst;
  }
  running_ = false;
}

Error Connection::publish(const std::string& topic, int qos, bool retained, const std::string& payload,
                          std::chrono::nanoseconds wait) {
  if (setupError_) return setupError_;
  int mid = 0;
  const int rc =
      mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retained);
  if (rc != MOSQ_ERR_SUCCESS) return libraryError(rc);
  Token token = track(mid);
  if (!token.WaitTimeout(wait)) {
    std::lock_guard lock(mutex_);
    pending_.erase(mid);
    return newError("таймаут публикации сообщения");
  }
  return token.Error();
}

Token Connection::subscribe(const std::string& topic, int qos) {
  if (setupError_) return Token::completed(setupError_);
  int mid = 0;
  const int rc = mosquitto_subscribe(mosq_, &mid, topic.c_str(), qos);
  if (rc != MOSQ_ERR_SUCCESS) return Token::completed(libraryError(rc));
  return track(mid);
}

Token Connection::unsubscribe(const std::vector<std::string>& topics) {
  if (setupError_) return Token::completed(setupError_);
  std::vector<char*> filters;
  for (const auto& topic : topics) filters.push_back(const_cast<char*>(topic.c_str()));
  int mid = 0;
  const int rc = mosquitto_unsubscribe_multiple(mosq_, &mid, static_cast<int>(filters.size()), filters.data(), nullptr);
  if (rc != MOSQ_ERR_SUCCESS) return Token::completed(libraryError(rc));
  return track(mid);
}

void Connection::cutSocket() {
  if (!mosq_) return;
  if (const int fd = mosquitto_socket(mosq_); fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// The answer may come before the caller has the message number in hand:
// an early answer waits here for it.
Token Connection::track(int mid, Error) {
  Token token = Token::pending();
  std::lock_guard lock(mutex_);
  if (auto found = early_.find(mid); found != early_.end()) {
    token.complete(found->second);
    early_.erase(found);
  } else {
    pending_[mid] = token;
  }
  return token;
}

void Connection::finish(int mid, Error error) {
  std::lock_guard lock(mutex_);
  if (auto found = pending_.find(mid); found != pending_.end()) {
    found->second.complete(std::move(error));
    pending_.erase(found);
  } else {
    early_[mid] = std::move(error);
  }
}

void Connection::onConnect(mosquitto*, void* self, int rc) {
  auto& connection = *static_cast<Connection*>(self);
  {
    std::lock_guard lock(connection.mutex_);
    connection.connackRc_ = rc;
    if (rc == 0) {
      connection.sessionUp_ = true;
      connection.everConnected_ = true;
    }
  }
  connection.changed_.notify_all();
  if (rc != 0) return;
  if (auto entry = connection.log_.Debug(); entry.enabled())
    entry.msgf("Подключение к MQTT выполнено (clientID=%s, broker=%s)",
               Helpers::MaskText(connection.options_.clientId).c_str(),
               Helpers::MaskText(connection.options_.broker).c_str());
}

void Connection::onDisconnect(mosquitto*, void* self, int rc) {
  auto& connection = *static_cast<Connection*>(self);
  bool wasUp = false;
  {
    std::lock_guard lock(connection.mutex_);
    wasUp = connection.sessionUp_;
    connection.sessionUp_ = false;
  }
  connection.changed_.notify_all();
  // rc 0 is our own DISCONNECT.
  if (rc == 0 || !wasUp) return;
  if (auto entry = connection.log_.Warn(); entry.enabled())
    entry.msgf("Связь с MQTT потеряна (clientID=%s): %s", Helpers::MaskText(connection.options_.clientId).c_str(),
               mosquitto_strerror(rc));
}

void Connection::onPublish(mosquitto*, void* self, int mid) { static_cast<Connection*>(self)->finish(mid, {}); }

void Connection::onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted) {
  Error error;
  for (int i = 0; i < count; ++i)
    if (granted[i] > 2) error = newError("подписка отклонена брокером");
  static_cast<Connection*>(self)->finish(mid, std::move(error));
}

void Connection::onUnsubscribe(mosquitto*, void* self, int mid) { static_cast<Connection*>(self)->finish(mid, {}); }

void Connection::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto& connection = *static_cast<Connection*>(self);
  // What the platform sends ends up with a business application over gRPC,
  // which takes no larger message: a bigger one is dropped here, before it
  // is copied, parsed, stored or queued.
  if (message->payloadlen > 0 && static_cast<size_t>(message->payloadlen) > Client::kMaxIncomingPayload) {
    if (auto entry = connection.log_.Error(); entry.enabled())
      entry.msgf("Сообщение из топика %s отклонено: %d байт, допустимо не больше %zu",
                 Helpers::MaskTopic(message->topic ? message->topic : "").c_str(), message->payloadlen,
                 Client::kMaxIncomingPayload);
    return;
  }
  Message delivered;
  delivered.topic = message->topic ? message->topic : "";
  if (message->payload && message->payloadlen > 0)
    delivered.payload.assign(static_cast<const char*>(message->payload), message->payloadlen);
  delivered.qos = message->qos;
  connection.dispatcher_->deliver(std::move(delivered));
}

}  // namespace Nox::Mqtt
