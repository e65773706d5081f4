/*
 * Decides, from a switch read once, whether log values are rendered masked or plain. disabled() is
 * the gate that the value, topic and text methods consult, while MaskSecret bypasses it. The
 * process-wide instance takes its switch from the environment.
 */
#include "nox/noxa/helpers/masking.h"

#include <cstdlib>
#include <cstring>

namespace Nox::Helpers {
namespace {

// strconv.ParseBool's true values; anything else leaves masking on.
bool switchedOff(const char* value) {
  if (value == nullptr) return false;
  for (const char* on : {"1", "t", "T", "true", "TRUE", "True"})
    if (std::strcmp(value, on) == 0) return true;
  return false;
}

const std::vector<std::string>& secretNames() {
  // Built once, because plainText wants a vector of strings while the names are a constant array.
  static const std::vector<std::string> names(std::begin(kSecretFieldNames), std::end(kSecretFieldNames));
  return names;
}

}  // namespace

Masking::Masking(std::function<const char*()> readSwitch) : readSwitch_(std::move(readSwitch)) {}

bool Masking::disabled() const {
  // Concurrent first callers wait here until disabled_ is set, so the plain read below needs no
  // lock. Later changes to the switch have no effect.
  std::call_once(once_, [this] { disabled_ = switchedOff(readSwitch_()); });
  return disabled_;
}

std::string Masking::MaskSensitiveFields(const MaskValue& value) const {
  return disabled() ? value.plainText(secretNames()) : value.masked();
}

std::string Masking::MaskTopic(std::string_view topic) const {
  if (disabled()) return std::string(topic);
  const auto slash = topic.rfind('/');
  if (slash == std::string_view::npos) return "****";
  // For "a/b/c" the last slash is at 3 and "c" remains.
  return "****/" + std::string(topic.substr(slash + 1));
}

std::string Masking::MaskText(const MaskValue& value) const { return disabled() ? value.plainText() : "******"; }

std::string Masking::MaskSecret(std::string_view) { return "******"; }

void Masking::warnIfDisabled(const Logging::Logger& logger) const {
  if (disabled())
    logger.Warn().msg(
        "Маскирование данных в журнале отключено переменной DISABLE_MASK; "
        "секреты и токены по-прежнему скрываются");
}

const Masking& processMasking() {
  // Construction only stores the lambda; getenv runs at the first disabled() call.
  static const Masking masking([] { return std::getenv("DISABLE_MASK"); });
  return masking;
}

}  // namespace Nox::Helpers
