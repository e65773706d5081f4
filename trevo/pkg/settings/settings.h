// The record of the settings file "config.yaml" that every Trevo service
// on the machine shares (the future Trevo agent included), and its YAML
// form. Fields and their order in the file are part of that contract.
#pragma once

#include <functional>
#include <string>

#include "services/platform/error.h"

namespace Trevo::Settings {

struct ClientSettings {
  std::string token;
  std::string login;
  std::string password;

  friend bool operator==(const ClientSettings&, const ClientSettings&) = default;
};

struct ServicePort {
  int restPort = 0;

  friend bool operator==(const ServicePort&, const ServicePort&) = default;
};

struct Settings {
  int version = 1;
  std::string installationId;
  std::string hardwareId;
  ClientSettings client;
  std::string serverUrl;
  int queryTasksTimeout = 60;
  ServicePort agent{19430};
  ServicePort updater{19440};
  ServicePort gui{19450};

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The built-in cloud address (a build setting).
std::string defaultServerUrl();
// The record a new file is written with: a fresh installation id, this
// machine's identifier, the built-in cloud address and the default ports.
Settings defaultSettings();

// This machine's identifier (/etc/machine-id); tests replace the source.
std::string machineId();
void setMachineIdSource(std::function<std::string()> source);

// "https://" in front of an address that names no scheme.
std::string withScheme(const std::string& url);

// The YAML text of a record whose protected values are already sealed.
std::string encodeSettingsYaml(const Settings& settings);
// Reads a YAML text over the defaults: a key that is absent keeps its
// default; a text that is not a mapping, or a value of the wrong kind, is
// an error.
Plix10::Services::Result<Settings> decodeSettingsYaml(const std::string& text, Settings defaults);

}  // namespace Trevo::Settings
