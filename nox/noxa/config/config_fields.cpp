/*
 * Holds the settings table and the lookup of template defaults. Each row ties the outside names of
 * a setting to a member of AgentConfig through a function pointer, so the code that walks the
 * table reads and writes records without naming members. The table is constant and its order is
 * visible outside, because the plain export follows it.
 */
#include "nox/noxa/config/config_fields.h"

#include <array>

#include "nox/noxa/config/built_in_settings.h"

namespace Nox::Config {
namespace {

// The template lists these values in this order. They are data for the template only; the decoders
// store other texts as well.
constexpr const char* kLogLevels[] = {"debug", "warn", "info"};
// Template defaults that are build settings.
constexpr const char* kBrokerMarker = "<broker>";
// The markers stand in the constant table for texts that come from functions; templateDefaultOf
// swaps them for the real addresses.
constexpr const char* kRegistrationMarker = "<registration>";

// Each macro fills the last three members of a row: the enum values, the integer accessor and the
// text accessor. One accessor is null, so the macro must match the row's kind: intOf and textOf
// call the pointer without a check.
#define NOX_INT(member) {}, [](AgentConfig& c) -> int64_t* { return &c.member; }, nullptr
#define NOX_TEXT(member) {}, nullptr, [](AgentConfig& c) -> std::string* { return &c.member; }
#define NOX_ENUM_TEXT(member, values) values, nullptr, [](AgentConfig& c) -> std::string* { return &c.member; }

// The template default and the built-in value are separate columns and may differ:
// log_depth_in_days shows 30 in the template, while a new file receives 50.
const ConfigField kFields[] = {
    {"storage", "file", true, nullptr, "NOXA_STORAGE_FILE", nullptr, FieldKind::Text, nullptr, 0, nullptr,
     NOX_TEXT(Storage.FileName)},
    {"", nullptr, false, nullptr, "NOXA_STORAGE_KEY", nullptr, FieldKind::Text, nullptr, 0, nullptr,
     NOX_TEXT(Storage.Key)},
    {"", "noxa_port", true, "noxa_port", "NOXA_PORT", "Порт агента для бизнес-приложений", FieldKind::Int, "5050", 5050,
     nullptr, NOX_INT(NOXAPort)},
    {"", "noxu_port", true, "noxu_port", "NOXU_PORT", "Порт агента для обновителя(апдейтера)", FieldKind::Int, "5051",
     5051, nullptr, NOX_INT(NOXUPort)},
    {"noxconfig", "nox_host", false, "nox_mqtt_host", "NOX_MQTT_HOST", "Адрес сервера", FieldKind::Text, kBrokerMarker,
     0, nullptr, NOX_TEXT(NOXMqqtHost)},
    {"noxconfig", "nox_port", false, "nox_mqtt_port", "NOX_MQTT_PORT", "Порт сервера", FieldKind::Int, "8883", 8883,
     nullptr, NOX_INT(NOXMqqtPort)},
    {"noxconfig", "nox_reg_host", false, "nox_reg_host", "NOX_REG_HOST", "Адрес сервера авторизации", FieldKind::Text,
     kRegistrationMarker, 0, nullptr, NOX_TEXT(NOXRegHost)},
    {"logconfig", "file", false, nullptr, "NOXA_LOG_FILE", nullptr, FieldKind::Text, nullptr, 0, nullptr,
     NOX_TEXT(LogFileName)},
    {"logconfig", "log_level", false, "log_level", "NOXA_LOG_LEVEL", "Уровень логирования", FieldKind::Text, nullptr, 0,
     "debug", NOX_ENUM_TEXT(LogLevel, kLogLevels)},
    {"logconfig", "log_depth_in_days", false, "log_depth_in_days", "NOXA_LOG_DEPTH_IN_DAYS",
     "Глубина хранения логов в днях", FieldKind::Int, "30", 50, nullptr, NOX_INT(LogMaxSize)},
    {"logconfig", "log_depth_in_mb", false, "log_depth_in_mb", "NOXA_LOG_DEPTH_IN_MB",
     "Глубина хранения логов в мегабайтах", FieldKind::Int, "100", 30, nullptr, NOX_INT(LogMaxAge)},
    {"monitoringconfig", "static_data_timeout_in_sec", false, "static_data_timeout_in_sec",
     "NOXA_STATIC_DATA_TIMEOUT_IN_SEC", "Периодичность отправки данных мониторинга static", FieldKind::Int, "86400",
     86400, nullptr, NOX_INT(StaticTimeout)},
    {"monitoringconfig", "dynamic_data_timeout_in_sec", false, "dynamic_data_timeout_in_sec",
     "NOXA_DYNAMIC_DATA_TIMEOUT_IN_SEC", "Периодичность отправки данных мониторинга dynamic", FieldKind::Int, "1200",
     1200, nullptr, NOX_INT(DynamicTimeout)},
};

#undef NOX_INT
#undef NOX_TEXT
#undef NOX_ENUM_TEXT

}  // namespace

std::span<const ConfigField> configFields() { return kFields; }

// A row without a template default, such as log_level, gives an empty string.
std::string templateDefaultOf(const ConfigField& field) {
  if (!field.templateDefault) return {};
  const std::string text = field.templateDefault;
  // The left side is a std::string, so this compares characters and not pointers.
  if (text == kBrokerMarker) return builtInMqttUrl();
  if (text == kRegistrationMarker) return builtInRegistrationUrl();
  return text;
}

}  // namespace Nox::Config
