// Decoding of the platform's answers and pushes, with the log lines every
// such handler writes: the failure, or the decoded message (masked).
#pragma once

#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/helpers/masking.h"

namespace Nox::Mqtt {

template <class T>
std::optional<T> Listener::decodeLogged(const Message& message,
                                        Plix10::Services::Result<T> (*decode)(std::string_view)) {
  const auto maskedTopic = Helpers::MaskTopic(message.topic);
  auto decoded = decode(message.payload);
  if (!decoded) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка десериализации для %s: %s", maskedTopic.c_str(),
                 Plix10::Services::errorText(decoded.error()).c_str());
    return std::nullopt;
  }
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Обработано сообщение для %s: %s", maskedTopic.c_str(), Helpers::MaskText(message.payload).c_str());
  return std::move(*decoded);
}

}  // namespace Nox::Mqtt
