/*
 * Obtains, keeps and renews the agent's identity and access token, and runs one background thread
 * that asks the server for time-outs. Init loads the stored values and registers if the agent id
 * or the token is missing; GetToken then returns the held token or renews it. Server answers go
 * both to the key store over the bus and, for id and token, into members guarded by
 * identityMutex_. mu_ serialises renewals and is taken before identityMutex_, never after it. A
 * renewal can also change the poller's current delay, by filling sleepReset_ and cancelling
 * currentSleep_.
 */
#include "nox/noxa/client/rest/auth/token_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/queue/jitter.h"
#include "nox/noxa/helpers/tokens.h"
#include "services/platform/base64.h"
#include "services/platform/go_format.h"
#include "services/platform/go_type_name.h"
#include "services/platform/json_reader.h"

namespace Nox::Auth {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::wrapError;
using namespace std::chrono_literals;

namespace {

// The limit readParam gives the bus call for the store's answer.
constexpr auto kStoreAnswerWait = 3s;
// A token with this much time left, or less, is due for renewal.
constexpr auto kRenewBefore = 10s;
constexpr auto kRenewJitterCeiling = 30s;
constexpr auto kRegistrationJitter = 30s;
// Used when the server names no positive delay, and as the pause after a failed time-out request.
constexpr auto kDefaultPollDelay = 60s;

// Zero and negative values fall back to the default, so a missing next_timeout_update, decoded as
// 0, gives 60 s instead of a loop without pause; 90 gives 90 s.
std::chrono::nanoseconds pollDelay(int64_t seconds) {
  return seconds > 0 ? std::chrono::nanoseconds(std::chrono::seconds(seconds))
                     : std::chrono::nanoseconds(kDefaultPollDelay);
}

// A missing claim and an explicit null give the same error. A date sent as text is refused, while
// a fractional one is kept as a double.
Result<double> numericDate(const Json::Value& claims, const char* name) {
  const Json::Value& value = claims[name];
  if (value.isNull()) return newError(std::string("в токене нет поля ") + name);
  if (!value.isNumeric()) return newError("неверная структура claims");
  return value.asDouble();
}

// to_chars without a format or precision writes the shortest text that reads back as the same
// double, such as 0.1 for 0.1. It adds no terminating zero, so the string is bounded by
// written.ptr.
std::string shortestDecimal(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// A claimed date beyond what the clock can hold (the server's answer may say
// anything) is held at that bound, with room left for the sums made with it.
std::chrono::system_clock::time_point fromSeconds(double seconds) {
  // A nanosecond clock in 64 bits reaches about 9.2e9 seconds from the epoch, so this bound leaves
  // more than half of that free. A claimed exp of 1e12 becomes 4e9.
  constexpr double kFarSeconds = 4.0e9;
  seconds = std::clamp(seconds, -kFarSeconds, kFarSeconds);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

// Both iat and exp must be present, although GetToken uses only expiresAt; a token without iat is
// an error too.
Result<JwtTimes> GetJWTTimeInfo(const std::string& token) {
  const auto first = token.find('.');
  const auto second = first == std::string::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required: none, one or three all end here.
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
    return wrapError("ошибка парсинга JWT", newError("token contains an invalid number of segments"));
  // For "aa.bbb.cc" the dots are at 2 and 6, so three characters from position 3 are taken: "bbb".
  std::string payload = token.substr(first + 1, second - first - 1);
  // JWT segments use the URL alphabet without padding, so both are converted to plain base64
  // before decoding. A payload of 18 characters gets two '=' to reach 20.
  for (char& c : payload) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (payload.size() % 4) payload += '=';
  auto decoded = Plix10::Services::base64Decode(payload);
  if (!decoded) return wrapError("ошибка парсинга JWT", decoded.error());
  auto claims = Plix10::Services::parseJsonStrict(*decoded);
  if (!claims) return wrapError("ошибка парсинга JWT", claims.error());
  if (!claims->isObject()) return newError("неверная структура claims");
  auto issued = numericDate(*claims, "iat");
  if (!issued) return issued.error();
  auto expires = numericDate(*claims, "exp");
  if (!expires) return expires.error();
  return JwtTimes{fromSeconds(*issued), fromSeconds(*expires)};
}

TokenManager::TokenManager(IClient& client, std::shared_ptr<Bus::EventBus> eb, const Logging::Logger& log, Context ctx,
                           std::shared_ptr<Plix10::Services::TimeSource> time,
                           std::shared_ptr<Plix10::Services::RandomSource> random)
    : client_(client),
      eb_(std::move(eb)),
      log_(log),
      ctx_(Context::withCancel(ctx)),
      time_(std::move(time)),
      random_(std::move(random)) {}

// The cancel must come before the join, or the join would wait for the poller's whole sleep. The
// join must come before the members go, since the thread uses them through this. Without a started
// poller there is nothing to join.
TokenManager::~TokenManager() {
  ctx_.cancel();
  if (poller_.joinable()) poller_.join();
}

// Returns a copy, as a reference would be read after the lock is released, while another thread
// may be replacing the text. The other getters do the same.
std::string TokenManager::AUID() const {
  std::lock_guard lock(identityMutex_);
  return auid_;
}

std::string TokenManager::AppUID() const {
  std::lock_guard lock(identityMutex_);
  return appUid_;
}

void TokenManager::SetAppUID(std::string appUid) {
  std::lock_guard lock(identityMutex_);
  appUid_ = std::move(appUid);
}

std::string TokenManager::SessionID() const {
  std::lock_guard lock(identityMutex_);
  return sessionId_;
}

std::string TokenManager::CurrentToken() const {
  std::lock_guard lock(identityMutex_);
  return currentToken_;
}

Result<Json::Value> TokenManager::readParam(const std::string& key) {
  Bus::CallOptions<Bus::Param> options;
  // The answer topic is shared by all keys, so only an answer carrying the requested key is
  // accepted.
  options.accept = [key](const Bus::Param& answer) { return answer.Key == key; };
  auto answer = eb_->CallWithResponse(Bus::Topics::kParamRequest, Bus::Topics::kParamResponse,
                                      std::function<Bus::Param(const std::string&)>([&](const std::string&) {
                                        return Bus::Param{key, {}};
                                      }),
                                      kStoreAnswerWait, options);
  if (!answer) return answer.error();
  return answer->Value;
}

// One-way, unlike readParam: no answer from the store is read, and callers go on with the value
// they already hold.
void TokenManager::writeParam(const std::string& key, Json::Value value) {
  eb_->Publish(Bus::Topics::kParamWrite, Bus::Param{key, std::move(value)});
}

// The text entries hold text only; the store answers "" for a missing key.
Result<std::string> TokenManager::readText(const std::string& key) {
  auto value = readParam(key);
  if (!value) {
    log_.Error().err(value.error()).msg("Не удалось получить ответ от хранилища ключей");
    return value.error();
  }
  if (!value->isString()) return newError("значение " + key + " в хранилище не является строкой");
  return value->asString();
}

// The second member tells whether a usable number was found; when it is false the first is 0.
// Callers that compare with a new value must look at both, since a stored 0 is found as well.
std::pair<int64_t, bool> TokenManager::readInt64FromBolt(const std::string& key) {
  auto value = readParam(key);
  if (!value) return {0, false};
  // Fractions are cut toward zero: 59.9 gives 59 and -1.5 gives -1.
  if (value->type() == Json::realValue) return {static_cast<int64_t>(std::trunc(value->asDouble())), true};
  if (value->type() == Json::intValue || (value->type() == Json::uintValue && value->isInt64()))
    return {value->asInt64(), true};
  // Text is an ordinary case, being the store's answer for a missing key, so it returns without
  // the debug entry below.
  if (value->isString()) return {0, false};
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Неожиданный тип значения в хранилище для %s: %s", key.c_str(),
               Plix10::Services::goTypeName(*value).c_str());
  return {0, false};
}

// Numbers are accepted and turned into text, so an entry stored as a number can still be compared.
// An empty text counts as not found.
std::pair<std::string, bool> TokenManager::readStringFromBolt(const std::string& key) {
  auto value = readParam(key);
  if (!value) return {"", false};
  if (value->isString()) return {value->asString(), !value->asString().empty()};
  if (value->type() == Json::realValue) return {shortestDecimal(value->asDouble()), true};
  if (value->type() == Json::intValue || value->type() == Json::uintValue) return {value->asString(), true};
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Неожиданный тип значения в хранилище для %s: %s", key.c_str(),
               Plix10::Services::goTypeName(*value).c_str());
  return {"", false};
}

// The prefix marks the id as made locally. Nothing is stored here: getAUID sends it only in the
// registration request and then keeps the id the server answers with.
std::string TokenManager::newTemporaryId(const char* panicText, bool withCause) {
  auto token = Helpers::GenerateBase36Token(*random_);
  if (!token) {
    auto entry = log_.Panic();
    entry.err(token.error());
    if (withCause)
      entry.msgf("%s: %s", panicText, errorText(token.error()).c_str());
    else
      entry.msg(panicText);
  }
  return "temp_" + *token;
}

// The order matters: registration inside getAUID sends both the session id and the secret, so
// these are made first. The first failure ends the start, leaving the members set so far as they
// are. The session id is new on each call and is not written to the store.
Error TokenManager::Init() {
  auto session = Helpers::GenerateBase36Token(*random_);
  if (!session) return session.error();
  {
    std::lock_guard lock(identityMutex_);
    sessionId_ = *session;
  }
  auto secret = getSecret();
  if (!secret) return secret.error();
  {
    std::lock_guard lock(identityMutex_);
    secret_ = *secret;
  }
  if (Error failed = getAUID(*secret, *session)) return failed;
  auto appUid = getAppUID();
  if (!appUid) return appUid.error();
  SetAppUID(*appUid);
  return {};
}

Result<std::string> TokenManager::getSecret() {
  auto stored = readText("secret");
  // Returns on a read error as well as on a stored secret. A store that fails to answer therefore
  // never causes a new secret to be made and written over the existing one.
  if (!stored || !stored->empty()) return stored;
  auto made = Helpers::GenerateBase62Token(*random_);
  if (!made) log_.Panic().err(made.error()).msgf("Ошибка создания секрета: %s", errorText(made.error()).c_str());
  writeParam("secret", Json::Value(*made));
  return *made;
}

// A temporary id is not written to the store, so as long as the entry stays empty each Init makes
// another one.
Result<std::string> TokenManager::getAppUID() {
  auto stored = readText("appuid");
  if (!stored || !stored->empty()) return stored;
  return newTemporaryId("Ошибка создания временного идентификатора приложения", true);
}

Error TokenManager::getAUID(const std::string& secret, const std::string& sessionId) {
  auto auid = readText("auid");
  if (!auid) return auid.error();
  auto token = readText("token");
  if (!token) return token.error();
  // Both are needed: an id without a token, or a token without an id, leads to a new registration.
  // This path starts no poller; StartTimeoutPollingOnStart does that for a stored identity.
  if (!auid->empty() && !token->empty()) {
    std::lock_guard lock(identityMutex_);
    auid_ = *auid;
    currentToken_ = *token;
    return {};
  }
  const CredsNewRequest request{newTemporaryId("Ошибка создания идентификатора", false), secret, kAgentVersion,
                                sessionId};
  // The wait spreads a fleet's registrations, yet ends with the agent's
  // stop: a stop during a first start would otherwise wait out the spread
  // and overrun the service's shutdown bound.
  if (!time_->sleep(Queue::JitterDuration({0s, kRegistrationJitter}), ctx_)) {
    log_.Info().msg("Регистрация нового агента прервана остановкой");
    return ctx_.err() ? ctx_.err() : newError("регистрация прервана");
  }
  Result<CredsNewResponse> answer = client_.GetNewCreds(ctx_, request);
  if (!answer) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка регистрации нового агента: %s", errorText(answer.error()).c_str());
    return answer.error();
  }
  const auto& timeouts = answer->Creds.Timeouts;
  writeParam("auid", Json::Value(answer->AUID));
  writeParam("token", Json::Value(answer->Creds.Token));
  writeParam("next_connection", Json::Value(Json::Int64(timeouts.NextConnection)));
  writeParam("next_timeout_update", Json::Value(Json::Int64(timeouts.NextTimeoutUpdate)));
  writeParam("connection_ttl", Json::Value(Json::Int64(timeouts.ConnectionTTL)));
  writeParam("mqtt_url", Json::Value(timeouts.MqttURL));
  {
    std::lock_guard lock(identityMutex_);
    auid_ = answer->AUID;
    currentToken_ = answer->Creds.Token;
  }
  const auto delay = pollDelay(timeouts.NextTimeoutUpdate);
  // The flag is shared with startTimeoutUpdater, so the thread starts at most once per manager,
  // and a later call's delay is ignored.
  std::call_once(timeoutUpdaterOnce_, [&] {
    if (auto entry = log_.Info(); entry.enabled())
      entry.msgf("Запуск опроса таймаутов с задержкой %s", Plix10::Services::formatDuration(delay).c_str());
    // delay is captured by value because the thread outlives this function.
    poller_ = std::thread([this, delay] { poll(delay); });
  });
  return {};
}

Result<std::string> TokenManager::GetToken() {
  // Held through the whole renewal, so callers arriving meanwhile wait and then find the new token
  // in the check below instead of each renewing it.
  std::lock_guard lock(mu_);
  const std::string current = CurrentToken();
  if (!current.empty()) {
    auto times = GetJWTTimeInfo(current);
    if (!times) return wrapError("ошибка проверки токена", times.error());
    // With 11 s left the token is returned; with exactly 10 s left it is renewed.
    if (times->expiresAt - time_->now() > kRenewBefore) return current;
  }
  auto renewed = refreshToken();
  if (!renewed) return wrapError("не удалось обновить токен", renewed.error());
  writeParam("token", Json::Value(*renewed));
  std::lock_guard identity(identityMutex_);
  currentToken_ = *renewed;
  return *renewed;
}

Result<std::string> TokenManager::refreshToken() {
  auto times = GetJWTTimeInfo(CurrentToken());
  if (!times) return times.error();
  auto window = std::chrono::duration_cast<std::chrono::nanoseconds>(times->expiresAt - time_->now() - kRenewBefore);
  if (window < 0ns || window > kRenewJitterCeiling) window = kRenewJitterCeiling;
  CredsUpdateRequest request;
  {
    // The request is copied under the lock, so the wait and the network call run without it and
    // the getters stay quick.
    std::lock_guard lock(identityMutex_);
    request = {auid_, secret_, sessionId_};
  }
  // A starting value that is replaced when the call runs. The result leaves the lambda through
  // this variable; what Jitter returns is not used.
  Result<CredsUpdateResponse> answer = newError("no answer");
  Queue::Jitter(
      Context(),
      [&]() -> Error {
        answer = client_.GetUpdateCreds(Context(), request);
        return answer.ok() ? Error() : answer.error();
      },
      {0s, window}, *time_);
  if (!answer) return answer.error();
  updateTimeoutsIfChanged(answer->Timeouts);
  return answer->Token;
}

// Writes only entries that differ or are not found, sparing the store needless writes.
// next_timeout_update comes last because it alone also moves the poller: if 60 is stored and 300
// arrives, 300 is written and the sleep restarts with 300 s.
void TokenManager::updateTimeoutsIfChanged(const TimeoutResponse& timeouts) {
  for (const auto& [key, value] : {std::pair<const char*, int64_t>{"next_connection", timeouts.NextConnection},
                                   {"connection_ttl", timeouts.ConnectionTTL}}) {
    const auto [stored, found] = readInt64FromBolt(key);
    if (!found || stored != value) writeParam(key, Json::Value(Json::Int64(value)));
  }
  const auto [storedUrl, urlFound] = readStringFromBolt("mqtt_url");
  if (!urlFound || storedUrl != timeouts.MqttURL) writeParam("mqtt_url", Json::Value(timeouts.MqttURL));
  const auto [storedUpdate, updateFound] = readInt64FromBolt("next_timeout_update");
  if (updateFound && storedUpdate == timeouts.NextTimeoutUpdate) return;
  writeParam("next_timeout_update", Json::Value(Json::Int64(timeouts.NextTimeoutUpdate)));
  offerDelay(pollDelay(timeouts.NextTimeoutUpdate));
}

// Without waiting: a full queue has its old value replaced.
void TokenManager::offerDelay(std::chrono::nanoseconds delay) {
  // The second tryPut finds room because this is the queue's only producer, and it is reached only
  // through GetToken, which holds mu_.
  if (!sleepReset_.tryPut(delay)) {
    sleepReset_.tryTake();
    sleepReset_.tryPut(delay);
  }
  // The sleep is cancelled only after the delay is queued. The other way round, the poller could
  // wake, find no offer and begin its old delay again.
  std::lock_guard lock(sleepMutex_);
  if (currentSleep_) currentSleep_->cancel();
}

// Chooses the first delay from the store: a positive next_timeout_update is slept out first;
// otherwise a known agent id is asked about at once. With neither, nothing starts here and getAUID
// starts the poller after registering.
void TokenManager::StartTimeoutPollingOnStart() {
  const auto [next, found] = readInt64FromBolt("next_timeout_update");
  if (found && next > 0) {
    if (auto entry = log_.Info(); entry.enabled())
      entry.msgf("Запуск опроса таймаутов с задержкой %llds (из хранилища)", static_cast<long long>(next));
    startTimeoutUpdater(std::chrono::seconds(next));
    return;
  }
  auto auid = readParam("auid");
  if (!auid || auid->isNull()) {
    log_.Info().msg("Не найден next_timeout_update и auid, опрос таймаутов будет запущен после регистрации");
    return;
  }
  if (!auid->isString() || auid->asString().empty()) {
    log_.Info().msg("auid пуст, опрос таймаутов будет запущен после регистрации");
    return;
  }
  {
    // Set before the thread starts, since with a delay of 0 the poller reads the id straight away.
    std::lock_guard lock(identityMutex_);
    auid_ = auid->asString();
  }
  log_.Info().msg("Запуск опроса таймаутов");
  startTimeoutUpdater(0ns);
}

void TokenManager::startTimeoutUpdater(std::chrono::nanoseconds firstDelay) {
  std::call_once(timeoutUpdaterOnce_, [&] { poller_ = std::thread([this, firstDelay] { poll(firstDelay); }); });
}

// Sleeps the delay; a new delay offered meanwhile sets the timer anew.
// False when the service context ended.
bool TokenManager::sleepPoller(std::chrono::nanoseconds delay) {
  for (;;) {
    Context sleep = Context::withCancel(ctx_);
    {
      // The sleep is made known before the queue is looked at. An offer queued before the look is
      // taken below, and one queued after it finds this context to cancel, so neither is missed.
      std::lock_guard lock(sleepMutex_);
      currentSleep_ = sleep;
    }
    // The offer replaces delay for later passes too, so if the cancel arrives after its value was
    // taken, the same new delay is slept again. Negative offers become 0.
    if (auto offered = sleepReset_.tryTake()) delay = std::max(*offered, 0ns);
    const bool whole = time_->sleep(delay, sleep);
    {
      std::lock_guard lock(sleepMutex_);
      currentSleep_.reset();
    }
    if (whole) return true;
    // Separates the two reasons for a short sleep: the service stopping, which ends the poller,
    // and a new offer, which loops.
    if (ctx_.done()) return false;
    // Cut short by an offer: the next pass takes it and sleeps anew.
  }
}

// Sleeps before the first request, then repeats request, store and sleep. A failed request leaves
// the stored values alone and is tried again after the default delay.
void TokenManager::poll(std::chrono::nanoseconds firstDelay) {
  if (!sleepPoller(firstDelay)) return;
  while (!ctx_.done()) {
    auto answer = client_.GetTimeout(ctx_, AUID());
    if (!answer) {
      if (auto entry = log_.Warn(); entry.enabled())
        entry.msgf("Ошибка запроса таймаутов: %s", errorText(answer.error()).c_str());
      if (!sleepPoller(kDefaultPollDelay)) return;
      continue;
    }
    // Both old values are read before either is written, because the check for the signal below
    // compares against the state before this answer.
    const auto [storedNext, nextFound] = readInt64FromBolt("next_connection");
    const auto [storedTtl, ttlFound] = readInt64FromBolt("connection_ttl");
    if (!nextFound || storedNext != answer->NextConnection)
      writeParam("next_connection", Json::Value(Json::Int64(answer->NextConnection)));
    if (!ttlFound || storedTtl != answer->ConnectionTTL)
      writeParam("connection_ttl", Json::Value(Json::Int64(answer->ConnectionTTL)));
    const auto [storedUpdate, updateFound] = readInt64FromBolt("next_timeout_update");
    if (!updateFound || storedUpdate != answer->NextTimeoutUpdate)
      writeParam("next_timeout_update", Json::Value(Json::Int64(answer->NextTimeoutUpdate)));
    // Signals only the step from unset to set, where not found also reads as 0. Stored 0 and 3600
    // with an answer of 120 and 3600 signals; stored 100 and 3600 with 200 and 3600 is only
    // written.
    if ((storedNext == 0 || storedTtl == 0) && answer->NextConnection > 0 && answer->ConnectionTTL > 0) {
      log_.Info().msg("Установлен таймаут соединения");
      timeoutChanged_.put({});
    }
    if (!sleepPoller(pollDelay(answer->NextTimeoutUpdate))) return;
  }
  log_.Info().msg("Обновление таймаутов остановлено");
}

}  // namespace Nox::Auth
