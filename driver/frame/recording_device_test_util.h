// A recording device for tests of the layers that drive a device through the
// C interface (JSON tasks, scripts): it records every operation with its
// input and user lists in call order and answers from a scenario, so a test
// states what the register says and checks what the driver asked of it.
//
// The scenario is data, readable from JSON text:
//
//   {
//     "default": {"error": 0},
//     "answers": [
//       {"operation": "getMarkingCodeValidationStatus", "call": 3,
//        "outputs": [{"id": 65741, "type": 2, "value": true}]},
//       {"operation": "beginReadRecords", "call": 1, "error": 401, "description": "..."},
//       {"operation": "queryDeviceData",
//        "outputs": [{"id": 65598, "type": 3, "value": "text"},
//                    {"id": 65600, "type": 4, "value": [1, 2], "subType": "fnArray"}]}
//     ]
//   }
//
// "operation" is the operation's name in the device operation list; "call",
// when given, is the 1-based number of that operation's call that the answer
// is for, otherwise the answer serves every call. An answer for the call
// number wins over one without. "error" (0 when missing) and "description"
// are thrown after the outputs are written. Output "type" is the parameter
// type code (0 integer, 1 double, 2 boolean, 3 string, 4 byte array, 5 date-
// time in seconds); a byte array may name a "subType": "fnArray",
// "fnQuen2Array", "vln", "macArray", "scriptResult", "commandResult".
// "default" answers every other call of a device operation; the operations
// the base device carries for every device (TLV and nomenclature forming,
// tax, tag information, the mapping, container versions, JSON tasks and
// scripts) run the base device's own code unless an answer names them.
//
// Header-only: it is test equipment and never goes into the library.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "driver/frame/base_fiscal_printer.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/params/array_property.h"
#include "driver/params/json_reader.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Testing {

using PropertyValue = std::shared_ptr<const Utils::Property>;

struct RecordedCall {
  std::string operation;
  std::vector<PropertyValue> input;  // copies: id, type, value, printable and user flags
  std::vector<PropertyValue> user;

  // The first input value with the id, or null.
  const Utils::Property* inputValue(int id) const {
    for (const PropertyValue& value : input)
      if (value->id() == id) return value.get();
    return nullptr;
  }
};

struct ScenarioAnswer {
  std::vector<PropertyValue> outputs;
  int error = 0;
  std::wstring description;
};

class Scenario {
 public:
  // Answers every call of `operation`, or only its `call`-th call (1-based).
  void answer(const std::string& operation, ScenarioAnswer answer, std::optional<int> call = std::nullopt) {
    answers_[{operation, call.value_or(0)}] = std::move(answer);
  }
  void setDefault(ScenarioAnswer answer) { default_ = std::move(answer); }

  // The answer for the n-th call of the operation; none when the scenario
  // names neither the call nor the operation.
  const ScenarioAnswer* find(const std::string& operation, int call) const {
    auto found = answers_.find({operation, call});
    if (found == answers_.end()) found = answers_.find({operation, 0});
    return found == answers_.end() ? nullptr : &found->second;
  }
  const ScenarioAnswer& defaultAnswer() const { return default_; }

  // The format described at the top of this file; std::invalid_argument
  // for text that is not such a scenario.
  static Scenario fromJson(const std::string& text) {
    Json::Value root;
    if (!Utils::JsonUtils::parseJson(text, root) || !root.isObject())
      throw std::invalid_argument("a scenario is a JSON object");
    Scenario scenario;
    if (root.isMember("default")) scenario.setDefault(readAnswer(root["default"]));
    for (const Json::Value& entry : root["answers"]) {
      std::optional<int> call;
      if (entry.isMember("call")) call = entry["call"].asInt();
      scenario.answer(entry["operation"].asString(), readAnswer(entry), call);
    }
    return scenario;
  }

  // One output value of the format above.
  static PropertyValue readValue(const Json::Value& output) {
    const int id = output["id"].asInt();
    const Json::Value& value = output["value"];
    switch (output["type"].asInt()) {
      case Utils::Property::TypeInteger:
        return std::make_shared<Utils::IntegerProperty>(id, value.asUInt());
      case Utils::Property::TypeDouble:
        return std::make_shared<Utils::DoubleProperty>(id, value.asDouble());
      case Utils::Property::TypeBool:
        return std::make_shared<Utils::BoolProperty>(id, value.asBool());
      case Utils::Property::TypeString:
        return std::make_shared<Utils::StringProperty>(id, Utils::Encodings::utf8_to_wstr(value.asString()));
      case Utils::Property::TypeDateTime:
        return std::make_shared<Utils::DateTimeProperty>(id, static_cast<time_t>(value.asInt64()));
      case Utils::Property::TypeArray: {
        Utils::CmdBuf bytes;
        for (const Json::Value& byte : value) bytes.push_back(static_cast<uint8_t>(byte.asUInt()));
        return arrayValue(id, bytes, output.get("subType", "").asString());
      }
      default:
        throw std::invalid_argument("unknown output type");
    }
  }

 private:
  static ScenarioAnswer readAnswer(const Json::Value& entry) {
    ScenarioAnswer answer;
    answer.error = entry.get("error", 0).asInt();
    answer.description = Utils::Encodings::utf8_to_wstr(entry.get("description", "").asString());
    for (const Json::Value& output : entry["outputs"]) answer.outputs.push_back(readValue(output));
    return answer;
  }

  static PropertyValue arrayValue(int id, const Utils::CmdBuf& bytes, const std::string& subType) {
    if (subType.empty()) return std::make_shared<Utils::ArrayProperty>(id, bytes);
    if (subType == "fnArray") return std::make_shared<Utils::FNArrayProperty>(id, bytes);
    if (subType == "fnQuen2Array") return std::make_shared<Utils::Quen2FNArrayProperty>(id, bytes);
    if (subType == "vln") return std::make_shared<Utils::VLNProperty>(id, bytes);
    if (subType == "macArray") return std::make_shared<Utils::MACProperty>(id, bytes);
    if (subType == "scriptResult") return std::make_shared<Utils::ScriptResultProperty>(id, bytes);
    if (subType == "commandResult") return std::make_shared<Utils::CommandResultProperty>(id, bytes);
    throw std::invalid_argument("unknown byte-array subType");
  }

  std::map<std::pair<std::string, int>, ScenarioAnswer> answers_;
  ScenarioAnswer default_;
};

// The scenario and the record, shared by every device a recording detector
// makes and safe to use from several handles' threads.
class Recorder {
 public:
  // Test equipment beyond the scenario: runs on the calling thread as each
  // call comes in, before it is recorded and answered. Set it before calls
  // start.
  std::function<void(const RecordedCall&)> onCall;

  void setScenario(Scenario scenario) {
    std::lock_guard lock(mutex_);
    scenario_ = std::move(scenario);
  }
  std::vector<RecordedCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const RecordedCall& call : calls_) names.push_back(call.operation);
    return names;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    callCounts_.clear();
  }

  // Records the call; the scenario's answer for it (a copy), or none.
  std::optional<ScenarioAnswer> record(const std::string& operation, const Utils::Properties& in,
                                       const Utils::Properties& user, bool answersByDefault) {
    const RecordedCall call{operation, copies(in), copies(user)};
    if (onCall) onCall(call);
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    const int number = ++callCounts_[operation];
    if (const ScenarioAnswer* answer = scenario_.find(operation, number)) return *answer;
    if (answersByDefault) return scenario_.defaultAnswer();
    return std::nullopt;
  }

 private:
  static std::vector<PropertyValue> copies(const Utils::Properties& list) {
    std::vector<PropertyValue> values;
    for (const Utils::Property* value : list) values.emplace_back(value->copy());
    return values;
  }

  mutable std::mutex mutex_;
  Scenario scenario_;
  std::vector<RecordedCall> calls_;
  std::map<std::string, int> callCounts_;
};

class RecordingFiscalPrinter : public BaseFiscalPrinter {
 public:
  RecordingFiscalPrinter(void* handle, const Settings& settings, Recorder& recorder)
      : BaseFiscalPrinter(handle, settings), recorder_(recorder) {}

  // Every operation of the list, so one added later is recorded too. A row
  // the base device carries runs the base code unless the scenario names it;
  // every other row takes the scenario's default answer.
#define PLIX_RECORDED_BASE(name) BaseFiscalPrinter::name(in, out, user);
#define PLIX_RECORDED_STUB(name)
#define PLIX_RECORDED_ABSTRACT(name)
#define PLIX_RECORDED_NOOP(name)
#define PLIX_RECORDED_BY_DEFAULT_BASE false
#define PLIX_RECORDED_BY_DEFAULT_STUB true
#define PLIX_RECORDED_BY_DEFAULT_ABSTRACT true
#define PLIX_RECORDED_BY_DEFAULT_NOOP true
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document)                              \
  void name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override { \
    if (answer(#name, in, out, user, PLIX_RECORDED_BY_DEFAULT_##stub)) return;                             \
    PLIX_RECORDED_##stub(name)                                                                             \
  }
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_RECORDED_BASE
#undef PLIX_RECORDED_STUB
#undef PLIX_RECORDED_ABSTRACT
#undef PLIX_RECORDED_NOOP
#undef PLIX_RECORDED_BY_DEFAULT_BASE
#undef PLIX_RECORDED_BY_DEFAULT_STUB
#undef PLIX_RECORDED_BY_DEFAULT_ABSTRACT
#undef PLIX_RECORDED_BY_DEFAULT_NOOP

  void close() override { opened_ = false; }
  bool isOpened() const override { return opened_; }
  void init(int, Ports::AbstractPort*, const KKTParameter*, const unsigned char*) override { opened_ = true; }
  Utils::Encodings::Encoding getAttributesEncoding() const override { return Utils::Encodings::Cp866; }
  const unsigned char* getGuiParameters() const override { return nullptr; }
  const KKTParameter* getParameters() const override { return nullptr; }
  char* getGuiPatternQueries() const override { return nullptr; }
  // Not operations of the list, but the scripts' cliché switches must show
  // in the record too.
  void enableAutoCliche() override { recorder_.record("enableAutoCliche", {}, {}, false); }
  void disableAutoCliche() override { recorder_.record("disableAutoCliche", {}, {}, false); }
  std::wstring getSerialNumber() override { return L"00106700000002"; }
  int getDeviceModel() override { return 67; }
  Platform getDevicePlatform() override { return Platform50; }
  int getPortType() override { return 2; }
  int getPortSubType() override { return 0; }

 private:
  // Whether the scenario answered: outputs written, its error thrown.
  bool answer(const char* operation, const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user,
              bool answersByDefault) {
    const std::optional<ScenarioAnswer> found = recorder_.record(operation, in, user, answersByDefault);
    if (!found) return false;
    for (const PropertyValue& value : found->outputs) out.append(std::unique_ptr<Utils::Property>(value->copy()));
    if (found->error != 0) throw Utils::Exception(found->error, found->description);
    return true;
  }

  Recorder& recorder_;
  bool opened_ = false;
};

class RecordingDetector : public FiscalPrinterDetector {
 public:
  RecordingDetector(void* handle, const Settings& settings, Recorder& recorder)
      : FiscalPrinterDetector(handle, settings),
        device_(std::make_unique<RecordingFiscalPrinter>(handle, settings, recorder)) {}
  ~RecordingDetector() override { device_->close(); }

  FiscalPrinter* fiscalPrinter() override { return device_.get(); }
  void open() override { device_->init(settings().Model, nullptr, nullptr, nullptr); }
  void close() override { device_->close(); }
  bool isOpened() override { return device_->isOpened(); }

 private:
  std::unique_ptr<RecordingFiscalPrinter> device_;
};

// Binds the recording detector for the life of the object.
class RecordingDeviceScope {
 public:
  RecordingDeviceScope()
      : binding_([this](void* handle, const Settings& settings) -> FiscalPrinterDetector* {
          return new RecordingDetector(handle, settings, recorder);
        }) {}
  RecordingDeviceScope(const RecordingDeviceScope&) = delete;
  RecordingDeviceScope& operator=(const RecordingDeviceScope&) = delete;

  Recorder recorder;

 private:
  DetectorFactoryScope binding_;
};

}  // namespace Plix10::FiscalPrinter::Testing
