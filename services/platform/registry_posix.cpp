/*
 * Answers each question with registryNotFound, sub-key names included, so callers see a missing
 * key and not an empty one.
 */
#include "services/platform/registry.h"

namespace Plix10::Services {
namespace {

class NoRegistry : public RegistryReader {
 public:
  Result<std::string> stringValue(const std::string&, const std::string&) const override { return registryNotFound(); }
  Result<uint64_t> integerValue(const std::string&, const std::string&) const override { return registryNotFound(); }
  Result<std::vector<std::string>> subKeyNames(const std::string&) const override { return registryNotFound(); }
};

}  // namespace

std::shared_ptr<RegistryReader> systemRegistry() {
  // The reader has no state, so one shared instance serves all callers.
  static const std::shared_ptr<RegistryReader> registry = std::make_shared<NoRegistry>();
  return registry;
}

}  // namespace Plix10::Services
