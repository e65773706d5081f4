// The JSON task text a caller hands to libplix_process_json and
// libplix_validate_json (UTF-8 input made wide), carried out by the built-in
// task scripts on the recording device, which answers every device operation
// without a register. Besides crashes it checks what callers rely on: a call
// fails exactly when it leaves an error, every task result it leaves is JSON
// (or empty, for a task that returns no data), and no call stays counted as
// busy on the handle. The text as the log shows it, with its secret setting
// values emptied, still reads as JSON where the text did, and showing that
// text again changes nothing.
#include <cstdint>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/recording_device_test_util.h"
#include "driver/frame/secret_device_parameters.h"
#include "driver/params/json_reader.h"
#include "driver/scripts/json_tasks.h"
#include "driver/scripts/script_context_impl.h"
#include "driver/utils/encodings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The device and one opened handle on it for all inputs of the process.
class RecordingHandle {
 public:
  static RecordingHandle& get() {
    static RecordingHandle shared;
    return shared;
  }
  libplix_handle handle() const { return opened_ ? handle_ : nullptr; }
  Plix10::FiscalPrinter::Testing::Recorder& recorder() { return device_.recorder; }

 private:
  RecordingHandle() {
    Plix10::FiscalPrinter::Tasks::registerJsonTasks();
    Plix10::Scripts::bindScriptEngine();
    device_.recorder.setScenario(promptDevice());
    if (libplix_create(&handle_) == 0) opened_ = libplix_open(handle_) == 0;
  }
  ~RecordingHandle() {
    if (handle_ != nullptr) libplix_destroy(&handle_);
  }
  // The scripts wait on the register where a real one answers in time: the
  // marking server's answer is ready at once and a record list ends, so that
  // no input waits out a task's timeout or reads records for ever.
  static Plix10::FiscalPrinter::Testing::Scenario promptDevice() {
    using Plix10::FiscalPrinter::Testing::ScenarioAnswer;
    Plix10::FiscalPrinter::Testing::Scenario scenario;
    const auto ready = [](int id) {
      return ScenarioAnswer{{std::make_shared<Plix10::Utils::BoolProperty>(id, true)}, 0, L""};
    };
    scenario.answer("getMarkingCodeValidationStatus", ready(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY));
    scenario.answer("getMarkingServerStatus", ready(LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY));
    scenario.answer("readNextRecord", ScenarioAnswer{{}, LIBPLIX_ERROR_NO_MORE_DATA, L"Нет больше данных"});
    return scenario;
  }

  RecordingHandle(const RecordingHandle&) = delete;
  RecordingHandle& operator=(const RecordingHandle&) = delete;

  Plix10::FiscalPrinter::Testing::RecordingDeviceScope device_;
  libplix_handle handle_ = nullptr;
  bool opened_ = false;
};

void checkCall(libplix_handle handle, int result) {
  const int code = libplix_error_code(handle);
  if ((result == 0) != (code == 0)) Plix10::Fuzz::fail("a call fails exactly when it leaves an error");
  auto* live = static_cast<Plix10::FiscalPrinter::FiscalPrinterHandle*>(handle);
  if (live->busyCount() != 0) Plix10::Fuzz::fail("no call stays busy after it returned");
  for (const Plix10::Utils::Property* output : live->outputProperties()) {
    if (output->id() != LIBPLIX_PARAM_JSON_DATA || output->asString().empty()) continue;
    Json::Value parsed;
    if (!Plix10::Utils::JsonUtils::parseJson(Plix10::Utils::Encodings::wstr_to_utf8(output->asString()), parsed))
      Plix10::Fuzz::fail("every task result is JSON");
  }
}

void checkLoggedForm(const std::wstring& text) {
  const auto wifiPassword = [](int number) { return number == 270; };
  const std::wstring logged = Plix10::FiscalPrinter::maskSecretDeviceParameters(text, wifiPassword);
  Json::Value parsed;
  if (Plix10::Utils::JsonUtils::parseJson(Plix10::Utils::Encodings::wstr_to_utf8(text), parsed) &&
      !Plix10::Utils::JsonUtils::parseJson(Plix10::Utils::Encodings::wstr_to_utf8(logged), parsed))
    Plix10::Fuzz::fail("a task text that reads still reads as the log shows it");
  if (Plix10::FiscalPrinter::maskSecretDeviceParameters(logged, wifiPassword) != logged)
    Plix10::Fuzz::fail("the log's form of a task text is its own log form");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Plix10::Fuzz::wideFromUtf8(data, size);
  RecordingHandle& shared = RecordingHandle::get();
  const libplix_handle handle = shared.handle();
  if (handle == nullptr) return 0;
  shared.recorder().clear();
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, text.c_str());
  checkCall(handle, libplix_process_json(handle));
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, text.c_str());
  checkCall(handle, libplix_validate_json(handle));
  checkLoggedForm(text);
  return 0;
}
