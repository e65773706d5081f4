// The fake driver's memory: handles with their parameters and settings, and
// the test's scripts. One lock guards it all; calls are short.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <json/json.h>

namespace FakeDriver {

using DateTime = std::array<int, 6>;
using Value = std::variant<bool, unsigned int, double, std::wstring, std::vector<unsigned char>, DateTime>;

struct ScriptedError {
  int code = 0;
  std::wstring description;
};

struct Handle {
  std::map<int, Value> params;
  Json::Value settings;
  std::map<std::wstring, std::wstring> pendingSingleSettings;
  bool opened = false;
  int errorCode = 0;
  std::wstring errorDescription = L"Ошибок нет";
  int recordsType = -1;
  size_t nextRecord = 0;
};

struct State {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::string> logLines;
  std::map<std::string, ScriptedError> errors;
  std::map<std::string, std::vector<std::pair<int, Value>>> outputs;
  std::map<std::wstring, std::wstring> jsonResults;
  // Answers of one run of a task type, and the runs counted per type.
  std::map<std::wstring, std::map<int, std::wstring>> jsonResultsAt;
  std::map<std::wstring, int> jsonRuns;
  std::map<std::wstring, std::wstring> mappings;
  std::map<int, std::vector<std::vector<std::pair<int, Value>>>> records;
  int lastRecordsType = -1;
  // How a records list ends instead of with 30, by records type.
  std::map<int, ScriptedError> recordsEnd;
  // One chosen run of an operation fails: the run's number counted from 1.
  std::map<std::string, std::pair<int, ScriptedError>> errorsAt;
  std::map<std::string, int> runs;
};

State& state();

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);
Json::Value defaultSettings();
// The text form of a setting, as single settings are read.
std::wstring settingText(const Json::Value& value);

}  // namespace FakeDriver
