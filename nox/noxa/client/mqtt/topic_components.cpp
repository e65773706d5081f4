#include "nox/noxa/client/mqtt/topic_components.h"

#include <vector>

namespace Nox::Mqtt {

using Plix10::Services::newError;

namespace {

std::vector<std::string_view> splitTopic(std::string_view topic) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = topic.find('/', start);
    parts.push_back(topic.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// The text after prefix in the first part holding it, up to a repeated
// prefix in the same part; empty when no part holds it.
std::string_view afterPrefix(const std::vector<std::string_view>& parts, std::string_view prefix) {
  for (auto part : parts) {
    const size_t at = part.find(prefix);
    if (at == std::string_view::npos) continue;
    auto rest = part.substr(at + prefix.size());
    return rest.substr(0, rest.find(prefix));
  }
  return {};
}

}  // namespace

Plix10::Services::Result<TopicComponents> extractComponents(std::string_view topic) {
  const auto parts = splitTopic(topic);
  if (parts.size() < 3) return newError("invalid input format");
  TopicComponents components;
  components.auid = afterPrefix(parts, "agent:");
  if (components.auid.empty()) return newError("agent prefix not found");
  components.service = afterPrefix(parts, "svc:");
  if (components.service.empty()) return newError("service prefix not found");
  components.operation = parts.back();
  return components;
}

}  // namespace Nox::Mqtt
