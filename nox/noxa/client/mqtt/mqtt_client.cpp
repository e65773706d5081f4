/*
 * Runs one broker session behind mu_: options_ describes it, makeLink() builds a connection object
 * from that, and the public calls are passed on to the object. Options changed later, such as a
 * new will, are picked up when UpdateCredentials() makes the next object. Incoming messages go
 * from the connection through the dispatcher to the handlers set by Subscribe(). Credentials
 * notices have a mutex of their own.
 */
#include "nox/noxa/client/mqtt/mqtt_client.h"

#include "nox/noxa/client/mqtt/connection.h"
#include "nox/noxa/client/mqtt/dispatcher.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/helpers/queue/jitter.h"

namespace Nox::Mqtt {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::newError;

ClientOption WithVerified(bool verified) {
  return [verified](Client& client) { client.verified_ = verified; };
}

ClientOption WithConnectJitter(std::chrono::nanoseconds bound) {
  return [bound](Client& client) { client.connectJitter_ = bound; };
}

ClientOption WithTimeSource(std::shared_ptr<Plix10::Services::TimeSource> time) {
  return [time = std::move(time)](Client& client) { client.time_ = time; };
}

ClientOption WithLinkFactory(LinkFactory factory) {
  return [factory = std::move(factory)](Client& client) { client.linkFactory_ = factory; };
}

std::string connectionBreakTopic(const std::string& auid) {
  return "external/svc:zor.update/agent:" + auid + "/connection_break";
}

Client::Client(const std::string& address, const std::string& auid, const std::string& token,
               const std::string& sessionId, const Logging::Logger& log, const std::vector<ClientOption>& options)
    : log_(log),
      time_(Plix10::Services::systemTime()),
      reconnectAttempts_(std::make_shared<std::atomic<long long>>(0)) {
  options_.broker = address;
  // For auid "a1b2c3" and session "s1" this is "agent:a1b2c3:s1". With cleanSession false a broker
  // keeps session state under this id, so changing its form abandons that state.
  options_.clientId = "agent:" + auid + ":" + sessionId;
  options_.userName = "agent:" + auid;
  options_.password = token;
  // Options run before the will is set and the link is made, because they decide verified_ and
  // linkFactory_.
  for (const auto& option : options) option(*this);
  if (verified_) {
    setWillLocked(auid);
    if (auto entry = log_.Info(); entry.enabled())
      entry.msgf("LWT сообщение установлено для топика: %s", Helpers::MaskTopic(connectionBreakTopic(auid)).c_str());
  }
  dispatcher_ = std::make_shared<Dispatcher>(*this);
  connection_ = makeLink();
}

// Successive connection objects share the dispatcher, so handlers outlive a change of credentials;
// the broker connection shares the attempt counter as well.
std::unique_ptr<SessionLink> Client::makeLink() {
  if (linkFactory_) return linkFactory_(options_, dispatcher_);
  return std::make_unique<Connection>(options_, log_, reconnectAttempts_, dispatcher_);
}

Client::~Client() {
  // The connection goes first: its network thread feeds the dispatcher.
  connection_.reset();
  dispatcher_.reset();
}

Error Client::Connect(const Context& context) {
  std::lock_guard lock(mu_);
  // The wait happens with mu_ held, so other calls that need the session queue behind it. A
  // context that ends here returns its error before any connection is tried.
  if (connectJitter_ != std::chrono::nanoseconds::zero()) {
    if (Error ended = Queue::JitterLock(context, {connectJitter_}, *time_)) return ended;
  }
  return connectLocked();
}

Error Client::connectLocked() { return connection_->connect(kOperationWait); }

void Client::Disconnect() {
  std::lock_guard lock(mu_);
  disconnectLocked();
}

void Client::disconnectLocked() {
  connection_->disconnect();
  log_.Debug().msg("Выполнено отключение от MQTT");
}

Error Client::UpdateCredentials(const std::string& token) {
  Error result;
  {
    std::lock_guard lock(mu_);
    options_.password = token;
    // The old link goes before the new one is made: both carry the same client id, and a broker
    // drops the earlier of two such connections. If connecting fails, the new token and link stay
    // in place and no notice runs.
    if (connection_) {
      disconnectLocked();
      connection_.reset();
    }
    connection_ = makeLink();
    result = connectLocked();
  }
  if (result) return result;
  // Copied under the lock and called outside it, so a notice can subscribe again or change the
  // list of notices without a deadlock.
  std::vector<std::function<void()>> notices;
  {
    std::lock_guard lock(noticesMutex_);
    for (const auto& [id, notice] : notices_) notices.push_back(notice);
  }
  for (const auto& notice : notices) notice();
  return {};
}

bool Client::IsConnected() {
  std::lock_guard lock(mu_);
  return connection_->active();
}

Error Client::Publish(const std::string& topic, int qos, bool retained, const std::string& payload) {
  std::lock_guard lock(mu_);
  return connection_->publish(topic, qos, retained, payload, kOperationWait);
}

Token Client::Subscribe(const std::string& topic, int qos, MessageHandler handler) {
  std::lock_guard lock(mu_);
  // The handler is set first, since messages can arrive as soon as the broker accepts the
  // subscription.
  dispatcher_->setHandler(topic, std::move(handler));
  return connection_->subscribe(topic, qos);
}

Token Client::Unsubscribe(const std::vector<std::string>& topics) {
  std::lock_guard lock(mu_);
  // Refused before any handler is removed, so an inactive session keeps them all.
  if (!connection_->active()) {
    if (auto entry = log_.Debug(); entry.enabled()) {
      std::string list = "[";
      for (size_t i = 0; i < topics.size(); ++i) list += (i ? " " : "") + topics[i];
      entry.msgf("Клиент отключен, пропускаем отписку от топиков: %s", (list + "]").c_str());
    }
    return Token::completed(newError("клиент не подключен"));
  }
  for (const auto& topic : topics) dispatcher_->removeHandler(topic);
  return connection_->unsubscribe(topics);
}

void Client::SetConnectionBreakWill(const std::string& auid) {
  std::lock_guard lock(mu_);
  setWillLocked(auid);
}

void Client::setWillLocked(const std::string& auid) {
  options_.willSet = true;
  options_.willTopic = connectionBreakTopic(auid);
  options_.willQos = 2;
  options_.willRetained = false;
}

size_t Client::OnCredentialsUpdated(std::function<void()> notice) {
  std::lock_guard lock(noticesMutex_);
  // The first notice is stored and returned as 1. Numbers are not handed out again after a
  // removal, so an old number cannot remove a newer notice.
  notices_.emplace_back(nextNoticeId_, std::move(notice));
  return nextNoticeId_++;
}

void Client::RemoveCredentialsNotice(size_t id) {
  std::lock_guard lock(noticesMutex_);
  std::erase_if(notices_, [&](const auto& entry) { return entry.first == id; });
}

SessionOptions Client::sessionOptions() {
  std::lock_guard lock(mu_);
  return options_;
}

void Client::cutConnectionForTest() {
  std::lock_guard lock(mu_);
  connection_->cutSocket();
}

}  // namespace Nox::Mqtt
