/*
 * Builds the default settings record and turns records into YAML text and back. Decoding lays the
 * text over a record the caller passes in, so the caller decides what absent keys mean. Nothing
 * here touches the settings file, its lock or the sealing of credentials; the values are encoded
 * and decoded as they stand. The replaceable machine id source is the one piece of shared state,
 * guarded by sourceMutex.
 */
#include "trevo/pkg/settings/settings.h"

#include <fstream>
#include <mutex>

#include <yaml-cpp/yaml.h>

#include "services/platform/random.h"

namespace Trevo::Settings {
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

std::mutex sourceMutex;
std::function<std::string()> machineIdSource;

std::string readMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    // An unreadable file or an empty first line moves on to the next path; with neither usable the
    // id is empty.
    if (std::getline(file, id) && !id.empty()) return id;
  }
  return {};
}

// An absent key and an explicit null both leave the target as it was. A value that does not
// convert makes as<> throw, which decodeSettingsYaml turns into an error.
void readString(const YAML::Node& node, std::string& into) {
  if (node && !node.IsNull()) into = node.as<std::string>();
}

void readInt(const YAML::Node& node, int& into) {
  if (node && !node.IsNull()) into = node.as<int>();
}

void readPort(const YAML::Node& node, ServicePort& into) {
  if (!node || node.IsNull()) return;
  // "agent: 19430" is refused here, while "agent: {}" passes and keeps the port already in the
  // record.
  if (!node.IsMap()) throw YAML::Exception(node.Mark(), "a service section is not a mapping");
  readInt(node["rest_port"], into.restPort);
}

}  // namespace

std::string defaultServerUrl() { return TREVO_SERVER_URL_DEFAULT; }

std::string machineId() {
  std::function<std::string()> source;
  {
    std::lock_guard lock(sourceMutex);
    // Called outside the lock, so a source may itself call setMachineIdSource without a deadlock.
    source = machineIdSource;
  }
  return source ? source() : readMachineId();
}

void setMachineIdSource(std::function<std::string()> source) {
  std::lock_guard lock(sourceMutex);
  machineIdSource = std::move(source);
}

Settings defaultSettings() {
  Settings settings;
  // Differs on each call, so the record has to be saved for the installation to keep its id.
  settings.installationId = Plix10::Services::uuidV4();
  settings.hardwareId = machineId();
  settings.serverUrl = defaultServerUrl();
  return settings;
}

std::string withScheme(const std::string& url) {
  if (url.empty() || url.find("://") != std::string::npos) return url;
  return "https://" + url;
}

std::string encodeSettingsYaml(const Settings& s) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "version" << YAML::Value << s.version;
  out << YAML::Key << "installation_id" << YAML::Value << s.installationId;
  out << YAML::Key << "hardware_id" << YAML::Value << s.hardwareId;
  out << YAML::Key << "client" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "token" << YAML::Value << s.client.token;
  out << YAML::Key << "login" << YAML::Value << s.client.login;
  out << YAML::Key << "password" << YAML::Value << s.client.password;
  out << YAML::EndMap;
  out << YAML::Key << "server_url" << YAML::Value << s.serverUrl;
  out << YAML::Key << "query_tasks_timeout" << YAML::Value << s.queryTasksTimeout;
  for (const auto& [name, port] : {std::pair{"agent", s.agent}, {"updater", s.updater}, {"gui", s.gui}}) {
    out << YAML::Key << name << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "rest_port" << YAML::Value << port.restPort;
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// Works on its own copy of the base record, so a fault half-way through never hands the caller a
// partly filled one.
Result<Settings> decodeSettingsYaml(const std::string& text, Settings s) {
  try {
    const YAML::Node root = YAML::Load(text);
    // Empty text loads as a null node and ends here too.
    if (!root.IsMap()) return newError("yaml: the settings file is not a mapping");
    readInt(root["version"], s.version);
    readString(root["installation_id"], s.installationId);
    readString(root["hardware_id"], s.hardwareId);
    if (const auto client = root["client"]; client && !client.IsNull()) {
      if (!client.IsMap()) return newError("yaml: client is not a mapping");
      readString(client["token"], s.client.token);
      readString(client["login"], s.client.login);
      readString(client["password"], s.client.password);
    }
    readString(root["server_url"], s.serverUrl);
    readInt(root["query_tasks_timeout"], s.queryTasksTimeout);
    readPort(root["agent"], s.agent);
    readPort(root["updater"], s.updater);
    readPort(root["gui"], s.gui);
    return s;
  } catch (const YAML::Exception& fault) {
    return newError(std::string("yaml: ") + fault.what());
  }
}

}  // namespace Trevo::Settings
