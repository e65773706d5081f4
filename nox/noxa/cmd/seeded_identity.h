// An agent identity in the storage the built program will open, written
// through the store handlers as the agent itself writes it, so that a run
// that does not check registration skips its spread of up to 30 s.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "services/platform/folders.h"

namespace Nox::Agent::Testing {

// A token valid until 2100; nobody checks its signature.
inline const std::string kSeededAuid = "a1b2c3";
inline const std::string kSeededToken = "eyJhbGciOiJIUzI1NiJ9.eyJpYXQiOjE3MDAwMDAwMDAsImV4cCI6NDEwMjQ0NDgwMH0.c2ln";

// root holds the program's ProgramData; the configuration is the default
// one there unless configFile names another.
inline void seedIdentity(const std::filesystem::path& root, std::filesystem::path configFile = {}) {
  using namespace Plix10::Services;
  auto folders = std::make_shared<FixedFolders>(root);
  if (configFile.empty()) configFile = Config::defaultConfigPath(*folders);
  auto cnf = Config::NewConfig(std::make_shared<Config::DefaultProvider>(folders), configFile,
                               {folders, systemTime(), nullptr, root / ".env"});
  const auto settings = cnf->GetSettings();
  std::filesystem::create_directories(std::filesystem::path(settings.Storage.FileName).parent_path());
  auto st = Storage::NewBoltStorage(settings.Storage.FileName, {App::kSessionsBucket, App::kTasksBucket});
  ASSERT_TRUE(st.ok()) << errorText(st.error());
  (*st)->SetSecretKey(settings.Storage.Key);
  auto log = std::make_shared<Logging::Logger>(std::vector<Logging::Option>{Logging::withDisablePrint()});
  auto bus = Bus::NewEventBus(log);
  auto app = std::make_shared<App::ServiceApp>(cnf, *st, log);
  app->subscribe(bus);
  const std::pair<const char*, Json::Value> identity[] = {
      {"auid", Json::Value(kSeededAuid)},
      {"secret", Json::Value("s3cret")},
      {"token", Json::Value(kSeededToken)},
      {"next_timeout_update", Json::Value(Json::Int64(100000000))},
  };
  for (const auto& [key, value] : identity) bus->Publish(Bus::Topics::kParamWrite, Bus::Param{key, value});
  ASSERT_TRUE(bus->waitForDeliveries(std::chrono::seconds(20)));
  (*st)->Close();
}

}  // namespace Nox::Agent::Testing
