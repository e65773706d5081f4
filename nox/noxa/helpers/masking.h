// Masking of sensitive values in log lines. Identifiers and topics follow
// the switch DISABLE_MASK (read once per process); secrets and tokens stay
// masked whatever the switch says, since a log file travels further than
// the machine that wrote it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "nox/noxa/helpers/mask_value.h"
#include "nox/noxa/logger/logger.h"

namespace Nox::Helpers {

// The sensitive field names; the first two are secrets.
inline constexpr const char* kSecretFieldNames[] = {"Secret", "Token"};
inline constexpr const char* kSensitiveFieldNames[] = {"ID", "AUID", "AppUID", "Secret", "Token", "TemporaryID"};

class Masking {
 public:
  // readSwitch gives the value of DISABLE_MASK (null when unset); it is
  // called once, at the first use.
  explicit Masking(std::function<const char*()> readSwitch);

  // Whether the switch turned masking off.
  bool disabled() const;

  std::string MaskSensitiveFields(const MaskValue& value) const;
  // "****" for a topic without "/", else "****/" and its last part.
  std::string MaskTopic(std::string_view topic) const;
  // "******", or the plain text with masking off.
  std::string MaskText(const MaskValue& value) const;
  std::string MaskText(std::string_view text) const { return MaskText(MaskValue::plain(std::string(text))); }
  // "******" always: tokens, passwords, verification secrets.
  static std::string MaskSecret(std::string_view);

  // The warning at start-up when the switch is on.
  void warnIfDisabled(const Logging::Logger& logger) const;

 private:
  std::function<const char*()> readSwitch_;
  mutable std::once_flag once_;
  mutable bool disabled_ = false;
};

// The process's masking, reading DISABLE_MASK from the environment.
const Masking& processMasking();

inline std::string MaskSensitiveFields(const MaskValue& value) { return processMasking().MaskSensitiveFields(value); }
inline std::string MaskTopic(std::string_view topic) { return processMasking().MaskTopic(topic); }
inline std::string MaskText(std::string_view text) { return processMasking().MaskText(text); }
inline std::string MaskText(const MaskValue& value) { return processMasking().MaskText(value); }
inline std::string MaskSecret(std::string_view secret) { return Masking::MaskSecret(secret); }

}  // namespace Nox::Helpers
