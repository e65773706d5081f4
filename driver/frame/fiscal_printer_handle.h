// The object behind one driver handle. It keeps what one caller's link to
// one register needs between calls: the three parameter lists, the last
// error, the single settings, the detector (which owns the device object and
// the active settings), uploaded scripts, the background routines, the
// assistant's driver lock and the count of device calls in progress. It does
// no device input or output itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/frame/document_memo.h"
#include "driver/frame/fiscal_printer_detector.h"
#include "driver/frame/fiscal_printer_error.h"
#include "driver/frame/handle_background.h"
#include "driver/frame/script_context.h"
#include "driver/frame/settings.h"
#include "driver/frame/single_settings.h"
#include "driver/params/properties.h"
#include "driver/utils/exception.h"
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter {

// lockDriver's refusal of a lock over an open shift (2) or an open receipt
// (3): the same code and text as before, told apart from the driver errors
// met on the way (an unreachable register is error 2 as well).
class LockRefusedException : public Utils::Exception {
 public:
  using Utils::Exception::Exception;
};

class FiscalPrinterHandle {
 public:
  // Exceptions of the first reset pass on, and no handle is made.
  explicit FiscalPrinterHandle(bool ownLink);
  virtual ~FiscalPrinterHandle();
  FiscalPrinterHandle(const FiscalPrinterHandle&) = delete;
  FiscalPrinterHandle& operator=(const FiscalPrinterHandle&) = delete;

  // Replaces the detector; error 9 for settings that choose none, and then
  // nothing changes. Neither opens nor closes.
  void reset(const Settings& settings);
  void open();
  void close();
  bool isOpened() const { return opened_; }
  FiscalPrinter* impl() const;  // error 10 without a detector
  FiscalPrinterDetector* detector() const { return detector_.get(); }

  // The bracket around every device operation: afterMethodExecute follows
  // every beforeMethodExecute that returned normally.
  void beforeMethodExecute();
  void afterMethodExecute();

  const Utils::Properties& inputProperties() const { return input_; }
  Utils::Properties& outputProperties() { return output_; }
  const Utils::Properties& userProperties() const { return user_; }
  void addInputProperty(Utils::Property* property);  // takes ownership
  void addUserProperty(Utils::Property* property);   // takes ownership
  void resetInputProperties();                       // input and user lists
  void resetOutputProperties();
  // The device may add values on demand first; the handle keeps ownership.
  Utils::Property* getOutputProperty(int id);

  int32_t errorCode() const { return error_.code(); }
  std::wstring errorDescription() const { return error_.description(); }
  std::wstring errorRecommendation() const;
  void initError(const Utils::Exception& exception);
  void resetError() { error_.reset(); }

  void lockDriver(bool requireClosedShift, bool requireClosedDocument, bool failCallsWhileLocked);
  void unlockDriver();
  bool isLockDriver() const;
  int busyCount() const;

  void runStatSend();
  bool isCertification() const;

  void setSettingsScript(const std::wstring& script);
  void uploadJsonScript(const std::wstring& name, const std::wstring& script);
  void uploadLibraryScript(const std::wstring& name, const std::wstring& script);
  void uploadExecutableScript(const std::wstring& id, const std::wstring& script);
  // What a script context of this handle is loaded with.
  const std::string& settingsScript() const { return settingsScript_; }
  const std::map<std::wstring, std::string>& jsonScripts() const { return jsonScripts_; }
  const std::map<std::wstring, std::string>& libraryScripts() const { return libraryScripts_; }
  const std::map<std::wstring, std::wstring>& executableScripts() const { return executableScripts_; }
  // A new context loaded with the above and the active settings' scripts
  // folder; null while no script engine is bound.
  std::unique_ptr<Scripts::Context> scriptContext(Scripts::Context::Flags flags);
  // The context of a JSON request, as scriptContext with no flags gives it:
  // the one kept from the handle's last request when there is one.
  // keepScriptContext hands it back when the request is done, and it is
  // renewed there.
  std::unique_ptr<Scripts::Context> requestScriptContext();
  void keepScriptContext(std::unique_ptr<Scripts::Context> context) noexcept;

  void setSingleSetting(const std::wstring& name, const std::wstring& value) { singleSettings_.set(name, value); }
  std::wstring singleSetting(const std::wstring& name) const { return singleSettings_.get(name); }
  void fillSingleSettings();
  void applySingleSettings();

  static std::wstring propertyNameAsString(int id);
  static std::wstring propertyLogValue(const Utils::Property& property, const std::string& methodName);
  // One INFO line per value in "FiscalPrinter": input then user values
  // before a call, output values after it. Passwords show an empty value.
  // Whether the list names (LIBPLIX_PARAM_SETTING_ID) a device setting
  // whose value must stay out of the log; the device knows which those are.
  // With `valueWithoutNumber`, a setting value given without any number too.
  bool carriesSecretSetting(const Utils::Properties& list, bool valueWithoutNumber = false) const;
  // Whether a device setting's value stays out of the log: the open
  // device's answer, before the open that of every model's table.
  bool isSecretSetting(int number) const;
  void logInputProperties(const std::string& methodName) const;
  void logOutputProperties(const std::string& methodName) const;
  // What the inputs of the running call told about secret settings, which
  // the outputs are masked by. A call nested in the running one (a task's
  // method call, a script's device call) logs its own inputs in between:
  // the caller keeps this after logging the inputs and puts it back before
  // logging the outputs.
  struct SecretLogState {
    bool settingCall = false;      // the call reads or writes a secret setting
    bool taskNamesSecret = false;  // a method call of its task text does
  };
  SecretLogState secretLogState() const { return secretLog_; }
  void restoreSecretLogState(const SecretLogState& state) const { secretLog_ = state; }

  int32_t creationTime() const { return creationTime_; }
  // Outlives the device objects of the handle (see DocumentMemo).
  DocumentMemo& documentMemo() { return documentMemo_; }
  size_t monitoringRunCount() const;

 private:
  std::unique_ptr<FiscalPrinterDetector> makeDetector(const Settings& settings, bool& remote);
  void logStartBlock();
  // The value's log text; a settings task or answer loses its secret values.
  // `settingValuesWithoutNumber`: the running task named a secret setting,
  // so a setting value in an answer without its number goes too;
  // `namesSecret` is set when the text names one.
  std::wstring logValue(const Utils::Property& value, const std::string& methodName,
                        bool settingValuesWithoutNumber = false, bool* namesSecret = nullptr) const;
  void stopMonitoring();

  std::unique_ptr<FiscalPrinterDetector> detector_;
  mutable SecretLogState secretLog_;
  bool remoteDetector_ = false;  // the detector is the remote-connection client
  FiscalPrinterError error_;
  Utils::Properties input_;
  Utils::Properties output_;
  Utils::Properties user_;
  SingleSettings singleSettings_;
  bool opened_ = false;
  std::map<std::wstring, std::string> jsonScripts_;
  std::map<std::wstring, std::wstring> executableScripts_;
  std::string settingsScript_;
  std::map<std::wstring, std::string> libraryScripts_;
  // A request's context, kept for the next one: its heap and built-in code
  // are made once per handle rather than once per request.
  std::mutex keptContextMutex_;
  std::unique_ptr<Scripts::Context> keptContext_;
  std::wstring keptContextPath_;  // the scripts folder it was renewed for
  std::vector<std::unique_ptr<Utils::Threading::Thread>> monitoringThreads_;
  std::vector<std::unique_ptr<MonitoringRoutine>> monitoringRoutines_;
  int32_t creationTime_ = 0;
  std::unique_ptr<Utils::Threading::Mutex> monitoringMutex_;
  std::unique_ptr<Utils::Threading::Mutex> handleMutex_;
  bool lockDriver_ = false;
  int32_t busyCount_ = 0;
  bool failWhileLocked_ = false;
  std::unique_ptr<AssistantLink> assistantLink_;
  DocumentMemo documentMemo_;
};

// Whether a home-folder file name makes certification mode: the name with
// every "." + its extension removed is exactly "cert".
bool isCertificationFileName(const std::string& name);

}  // namespace Plix10::FiscalPrinter
