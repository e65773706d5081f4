// The XML texts the 1C host hands the add-in: receipt and correction
// packages, text documents, shift and report inputs, registration
// parameters, marking code requests, connection settings and the
// application's information, each read by parseHostXml and converted into
// the driver's tasks. The first byte picks the method and the register's
// format version, the rest is the text. The component runs on the fake
// driver library, registered with every taxation system; every call
// answers the JSON array [result, parameters...] and a line feed, whatever
// the text.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <json/json.h>

#include "addin1c/component/plix10_1c.h"
#include "addin1c/text_conversions.h"
#include "driver/capi/libplix10.h"
#include "fuzz_support.h"

namespace {

// The method, and where the text goes among its parameters (the device ID,
// when the method takes one, comes first).
struct Method {
  const wchar_t* name;
  bool device;
  std::vector<Json::Value> before;
  std::vector<Json::Value> after;
};

const std::vector<Method>& methods() {
  static const std::vector<Method> list = {
      {L"ProcessCheck", true, {false}, {""}},
      {L"ProcessCheck", true, {true}, {""}},
      {L"ProcessCorrectionCheck", true, {false}, {""}},
      {L"PrintTextDocument", true, {}, {}},
      {L"OpenShift", true, {}, {""}},
      {L"CloseShift", true, {}, {""}},
      {L"PrintXReport", true, {}, {}},
      {L"ReportCurrentStatusOfSettlements", true, {}, {""}},
      {L"CashInOutcome", true, {}, {12.5}},
      {L"GetCurrentStatus", true, {}, {""}},
      {L"OperationFN", true, {1}, {}},
      {L"OperationFN", true, {2}, {}},
      {L"OperationFN", true, {3}, {}},
      {L"RequestKM", true, {}, {""}},
      {L"ConfirmKM", true, {}, {0}},
      {L"EquipmentTest", false, {"ККТ"}, {"", ""}},
      {L"SetApplicationInformation", false, {}, {}},
  };
  return list;
}

std::string writeJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// The fake library's controls, found in the copy the component loaded.
struct FakeControls {
  FakeControls() {
    void* library = ::dlopen(PLIX_FAKE_DRIVER_ROOT "/full/lib/libplix10.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;
    reset = reinterpret_cast<void (*)()>(::dlsym(library, "fakedrv_reset"));
    outputInt = reinterpret_cast<void (*)(const char*, int, unsigned)>(::dlsym(library, "fakedrv_script_output_int"));
  }
  // The fake keeps every call and log line: each input starts afresh.
  void script(int ffdVersion) const {
    if (reset == nullptr || outputInt == nullptr) Plix10::Fuzz::fail("the fake driver's controls are found");
    reset();
    const std::string fnQuery = "fn_query_data:" + std::to_string(LIBPLIX_PARAM_FN_DATA_TYPE) + "=";
    outputInt((fnQuery + std::to_string(LIBPLIX_FNDT_TAG_VALUE)).c_str(), LIBPLIX_PARAM_TAG_VALUE, 0xFFFFFFFFu);
    outputInt((fnQuery + std::to_string(LIBPLIX_FNDT_FFD_VERSIONS)).c_str(), LIBPLIX_PARAM_FFD_VERSION,
              static_cast<unsigned>(ffdVersion));
  }
  void (*reset)() = nullptr;
  void (*outputInt)(const char*, int, unsigned) = nullptr;
};

class Component {
 public:
  static Component& get() {
    static Component shared;
    return shared;
  }
  void* object() const { return component_; }
  const std::string& device() const { return device_; }

  // [result, parameters...] of one call.
  Json::Value call(const wchar_t* method, const Json::Value& params) {
    const long number = ClFindMethod(component_, method);
    if (number < 0) Plix10::Fuzz::fail("every method of the list is found");
    std::vector<wchar_t> out(PLIX10_1C_RESULT_CHARS + 1, L'\0');
    const std::wstring text = Quen::Component1C::Utils::utf8ToWstr(writeJson(params));
    ClCallAsFunc(component_, number, out.data(), text.c_str(), static_cast<long>(params.size()));
    const std::string answer = Quen::Component1C::Utils::wstrToUtf8(out.data());
    if (answer.empty() || answer.back() != '\n') Plix10::Fuzz::fail("an answer ends with a line feed");
    Json::Value parsed;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
    if (!parser->parse(answer.data(), answer.data() + answer.size(), &parsed, &errors) || !parsed.isArray())
      Plix10::Fuzz::fail("an answer is a JSON array");
    return parsed;
  }

 private:
  Component() {
    if (ClGetClassObject(L"QUEN_KKT_1C_V10_X", &component_) != 1) return;
    ClInit(component_, nullptr);
    Json::Value params(Json::arrayValue);
    params.append("");
    const Json::Value opened = call(L"Open", params);
    if (opened[0].asBool()) device_ = opened[1].asString();
  }
  ~Component() {
    if (component_ != nullptr) ClDestroyObject(&component_);
  }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  void* component_ = nullptr;
  std::string device_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  ::setenv("PLIX10_INSTALL_DIR", PLIX_FAKE_DRIVER_ROOT "/full", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Component& component = Component::get();
  if (component.object() == nullptr || component.device().empty()) Plix10::Fuzz::fail("the component opens the device");
  const Method& method = methods()[data[0] % methods().size()];
  static const int kFfdVersions[] = {LIBPLIX_FFD_1_2, LIBPLIX_FFD_1_0_5, LIBPLIX_FFD_1_1};
  static const FakeControls controls;
  controls.script(kFfdVersions[(data[0] / methods().size()) % 3]);
  // The host's texts are strings of its platform: wide characters.
  const std::string text = Quen::Component1C::Utils::wstrToUtf8(Plix10::Fuzz::wideFromUtf8(data + 1, size - 1));
  Json::Value params(Json::arrayValue);
  if (method.device) params.append(component.device());
  for (const Json::Value& value : method.before) params.append(value);
  params.append(text);
  for (const Json::Value& value : method.after) params.append(value);
  component.call(method.name, params);
  return 0;
}
