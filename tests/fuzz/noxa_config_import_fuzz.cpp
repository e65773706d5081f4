// A configuration the platform pushes to the agent over MQTT
// ("config_import"), in the full form or the plain one (the first byte
// chooses), written into the agent's "config.yml". Whatever arrives, the
// import is refused or the file it writes reads back as the settings now
// held, and those settings export and import again.
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "fuzz_support.h"
#include "nox/noxa/config/atomic_config.h"
#include "nox/noxa/config/config_yaml.h"

namespace {

struct Agent {
  Agent() {
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(root);
    config = Nox::Config::NewConfig(std::make_shared<Nox::Config::DefaultProvider>(folders), file,
                                    {folders, Plix10::Services::systemTime(), nullptr, root / ".env"});
  }
  std::filesystem::path root = Plix10::Fuzz::scratch().path() / "agent";
  std::filesystem::path file = root / "config.yml";
  std::shared_ptr<Nox::Config::IConfig> config;
};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Agent agent;
  const std::string_view json(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool plain = data[0] & 1;
  const auto error = plain ? agent.config->FromByteArrayLite(json) : agent.config->FromByteArray(json);
  if (error) return 0;
  const Nox::Config::AgentConfig held = agent.config->GetSettings();
  const auto onDisk = Nox::Config::decodeYaml(fileText(agent.file));
  if (!onDisk.ok()) Plix10::Fuzz::fail("an imported configuration is written as a file that reads back");
  Nox::Config::AgentConfig written = *onDisk;
  // The file is stamped with the time it was saved; the agent's identity
  // and storage key never go into it.
  written.Info.Modified = held.Info.Modified;
  if (Nox::Config::encodeYaml(written) != Nox::Config::encodeYaml(held))
    Plix10::Fuzz::fail("the file holds the settings the agent now uses");
  const auto exported = plain ? agent.config->AsByteArrayLite() : agent.config->AsByteArray();
  if (!exported.ok()) Plix10::Fuzz::fail("imported settings export");
  if ((plain ? agent.config->FromByteArrayLite(*exported) : agent.config->FromByteArray(*exported)))
    Plix10::Fuzz::fail("exported settings import again");
  return 0;
}
