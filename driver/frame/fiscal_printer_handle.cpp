#include "driver/frame/fiscal_printer_handle.h"

#include <mutex>

#include "driver/frame/any_model_secret_settings.h"
#include "driver/frame/detector_factories.h"
#include "driver/frame/json_task_hook.h"
#include "driver/frame/model_table.h"
#include "driver/frame/secret_device_parameters.h"
#include "driver/frame/unavailable_detector.h"
#include "driver/logging/logger.h"
#include "driver/logging/system_info_log.h"
#include "driver/params/enum_names.h"
#include "driver/params/param_ids.h"
#include "driver/params/property.h"
#include "driver/params/property_log.h"
#include "driver/params/property_names.h"
#include "driver/platform/os_files.h"
#include "driver/platform/system_info.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter {

using Utils::Exception;
using Utils::Threading::Mutex;
using Utils::Threading::ScopedMutex;

namespace {

constexpr int kLockPollMs = 30;

bool computeCertification() {
  for (const Utils::Path& file : Utils::OSUtils::listFiles(Utils::OSUtils::homeDirectory(), L"*")) {
    if (!file.components().empty() && isCertificationFileName(file.components().back())) return true;
  }
  return false;
}

}  // namespace

bool isCertificationFileName(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string removed = "." + (dot == std::string::npos ? std::string() : name.substr(dot + 1));
  std::string rest;
  for (size_t i = 0; i < name.size();) {
    if (name.compare(i, removed.size(), removed) == 0) {
      i += removed.size();
    } else {
      rest += name[i++];
    }
  }
  return rest == "cert";
}

FiscalPrinterHandle::FiscalPrinterHandle(bool ownLink)
    : creationTime_(static_cast<int32_t>(Utils::TimeUtils::currentTime())),
      monitoringMutex_(Mutex::create()),
      handleMutex_(Mutex::create()) {
  // The link factory decides itself whether its thread starts (own link,
  // bit 2 of VKD10_AO_CONFIG); without a bound factory there is no link.
  if (AssistantLinkFactory makeLink = assistantLinkFactory()) assistantLink_ = makeLink(*this, ownLink);
  try {
    initPropertyNames();
    initEnumNames();
    logStartBlock();
    reset(Settings());
    output_.append(
        std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_MODE, isCertification() ? 1u : 0u, true, false));
  } catch (...) {
    if (assistantLink_) assistantLink_->cancel();
    throw;
  }
}

FiscalPrinterHandle::~FiscalPrinterHandle() {
  keptContext_.reset();  // its scripts' natives call back into this handle
  if (assistantLink_) assistantLink_->cancel();
  resetInputProperties();
  resetOutputProperties();
  try {
    close();
  } catch (...) {
    // A destructor reports nothing; the detector below is deleted anyway.
  }
  assistantLink_.reset();
  detector_.reset();
}

void FiscalPrinterHandle::logStartBlock() {
  Utils::OSUtils::logSystemInfo(FiscalPrinter::TAG);
  Logger& log = Logger::instance();
  log.info(FiscalPrinter::TAG, L"Версия библиотеки: %ls%ls", BaseFiscalPrinter::kDriverVersion,
           isCertification() ? L" (сертификационная)" : L"");
  Utils::OSUtils::AppInfo app = Utils::OSUtils::getAppInfo();
  log.info(FiscalPrinter::TAG, L"Приложение: %ls %ls (%ls), компания %ls, %ls",
           Utils::Encodings::utf8_to_wstr(app.name).c_str(), Utils::Encodings::utf8_to_wstr(app.version).c_str(),
           Utils::Encodings::utf8_to_wstr(app.version_detail).c_str(),
           Utils::Encodings::utf8_to_wstr(app.company_name).c_str(),
           Utils::Encodings::utf8_to_wstr(app.file_description).c_str());
  log.info(FiscalPrinter::TAG, L"Командная строка запуска: %ls", Utils::Encodings::utf8_to_wstr(app.cmd).c_str());
  log.info(FiscalPrinter::TAG, L"Путь к приложению: %ls", Utils::Encodings::utf8_to_wstr(app.exe).c_str());
  log.info(FiscalPrinter::TAG, L"%ls", std::wstring(80, L'=').c_str());
}

std::unique_ptr<FiscalPrinterDetector> FiscalPrinterHandle::makeDetector(const Settings& settings, bool& remote) {
  DetectorFactory factory;
  remote = !settings.RemoteServerAddr.empty();
  if (remote) {
    factory = remoteConnectionDetectorFactory();
  } else {
    const FiscalPrinterDescription* row = findEnabledModel(settings.Model);
    if (row == nullptr) throw Exception(9, Utils::StringUtils::format(L"Неизвестная модель - %d", settings.Model));
    if (settings.UseDocumentsJournal && settings.DocumentsJournalPath.empty())
      throw Exception(9, L"Не задан путь к БД документов");
    factory = detectorFactory(row->detector);
  }
  if (!factory) factory = &UnavailableDetector::create;
  std::unique_ptr<FiscalPrinterDetector> made(factory(this, settings));
  if (!made) throw Exception(9, L"");
  return made;
}

void FiscalPrinterHandle::reset(const Settings& settings) {
  Quen::MarkingTable saved;
  try {
    saved = impl()->markingTable();
  } catch (...) {
    // The first reset has no device object yet: an empty table.
  }
  bool remote = false;
  std::unique_ptr<FiscalPrinterDetector> made = makeDetector(settings, remote);
  if (made.get() != detector_.get()) {
    detector_ = std::move(made);
    remoteDetector_ = remote;
  }
  fillSingleSettings();
  impl()->setMarkingTable(saved);
}

FiscalPrinter* FiscalPrinterHandle::impl() const {
  if (!detector_) throw Exception(10, L"");
  return detector_->fiscalPrinter();
}

void FiscalPrinterHandle::open() {
  ScopedMutex lock(handleMutex_);
  if (lockDriver_) throw Exception(1, L"");
  detector_->open();
  opened_ = true;
  runStatSend();
}

void FiscalPrinterHandle::stopMonitoring() {
  for (auto& thread : monitoringThreads_) thread->cancel();
  monitoringThreads_.clear();
  monitoringRoutines_.clear();
}

void FiscalPrinterHandle::close() {
  ScopedMutex lock(monitoringMutex_);
  stopMonitoring();
  if (detector_) {
    detector_->close();
    opened_ = false;
    detector_->fiscalPrinter()->assistantCache().ecrDisconnect();
  } else {
    opened_ = false;
  }
}

void FiscalPrinterHandle::beforeMethodExecute() {
  if (detector_) impl()->setErrorRecommendation(L"");
  handleMutex_->lock();
  while (lockDriver_) {
    if (failWhileLocked_) {
      handleMutex_->unlock();
      resetOutputProperties();
      // The call never started: its lists go as after any other failure.
      resetInputProperties();
      throw Exception(1, L"");
    }
    handleMutex_->unlock();
    Utils::TimeUtils::msleep(kLockPollMs);
    handleMutex_->lock();
  }
  ++busyCount_;
  handleMutex_->unlock();
  resetOutputProperties();
}

void FiscalPrinterHandle::afterMethodExecute() {
  resetInputProperties();
  ScopedMutex lock(handleMutex_);
  --busyCount_;
}

void FiscalPrinterHandle::addInputProperty(Utils::Property* property) { input_.values.push_back(property); }

void FiscalPrinterHandle::addUserProperty(Utils::Property* property) { user_.values.push_back(property); }

void FiscalPrinterHandle::resetInputProperties() {
  input_.reset();
  user_.reset();
}

void FiscalPrinterHandle::resetOutputProperties() { output_.reset(); }

Utils::Property* FiscalPrinterHandle::getOutputProperty(int id) {
  impl()->readOutputPropertyEvent(id);
  return output_.get(id);
}

std::wstring FiscalPrinterHandle::errorRecommendation() const {
  return detector_ ? impl()->errorRecommendation() : std::wstring();
}

void FiscalPrinterHandle::initError(const Utils::Exception& exception) {
  // Code 0 would read as "Ошибок нет" after a failed call.
  if (exception.code() == 0) {
    error_.init(15, exception.description());
  } else {
    error_.init(exception);
  }
}

void FiscalPrinterHandle::lockDriver(bool requireClosedShift, bool requireClosedDocument, bool failCallsWhileLocked) {
  handleMutex_->lock();
  failWhileLocked_ = failCallsWhileLocked;
  while (busyCount_ != 0) {
    handleMutex_->unlock();
    Utils::TimeUtils::msleep(kLockPollMs);
    handleMutex_->lock();
  }
  ScopedMutex held(handleMutex_);  // the steps below run under the mutex
  handleMutex_->unlock();          // the ScopedMutex holds it once now
  if (requireClosedShift || requireClosedDocument) {
    if (!detector_->isOpened()) detector_->open();
    bool shiftOpened = false;
    bool documentOpened = false;
    impl()->getStateForAssistant(shiftOpened, documentOpened);
    if (requireClosedShift && shiftOpened) throw LockRefusedException(2, L"");
    if (requireClosedDocument && documentOpened) throw LockRefusedException(3, L"");
  }
  detector_->close();
  lockDriver_ = true;
}

void FiscalPrinterHandle::unlockDriver() {
  ScopedMutex lock(handleMutex_);
  if (!lockDriver_) return;
  if (!detector_->isOpened()) detector_->open();
  lockDriver_ = false;
}

bool FiscalPrinterHandle::isLockDriver() const {
  ScopedMutex lock(handleMutex_);
  return lockDriver_;
}

int FiscalPrinterHandle::busyCount() const {
  ScopedMutex lock(handleMutex_);
  return busyCount_;
}

void FiscalPrinterHandle::runStatSend() {
  if (backgroundSwitches() & 1) return;
  MonitoringRoutineFactory makeRoutine = monitoringRoutineFactory();
  if (!makeRoutine) return;  // the collector is not part of this build

  FiscalPrinter* device = impl();
  Monitoring::MonitoringDeviceData data;
  data.serialNumber = Utils::Encodings::wstr_to_utf8(device->getSerialNumber());
  data.model = device->getDeviceModel();
  data.settingsModel = device->settings().Model;
  data.platform = device->getDevicePlatform();
  data.channel = remoteDetector_ ? Monitoring::MonitoringDeviceData::Remote
                                 : Monitoring::channelOfPort(device->getPortType(), device->getPortSubType());
  data.startTime = creationTime_;
  data.doubtful = device->isDoubtful();
  data.settings = device->getMonitoringDeviceSettings();
  if (data.serialNumber.empty()) return;

  ScopedMutex lock(monitoringMutex_);
  std::unique_ptr<MonitoringRoutine> routine = makeRoutine(data);
  if (!routine) return;
  std::unique_ptr<Utils::Threading::Thread> thread(Utils::Threading::Thread::create(routine.get(), "MON"));
  monitoringRoutines_.push_back(std::move(routine));
  thread->start(0, 1);
  monitoringThreads_.push_back(std::move(thread));
}

size_t FiscalPrinterHandle::monitoringRunCount() const {
  ScopedMutex lock(monitoringMutex_);
  return monitoringThreads_.size();
}

bool FiscalPrinterHandle::isCertification() const {
  static std::once_flag once;
  static bool answer = false;
  std::call_once(once, [] { answer = computeCertification(); });
  return answer;
}

void FiscalPrinterHandle::setSettingsScript(const std::wstring& script) {
  settingsScript_ = Utils::Encodings::wstr_to_utf8(script);
}

void FiscalPrinterHandle::uploadJsonScript(const std::wstring& name, const std::wstring& script) {
  jsonScripts_[name] = Utils::Encodings::wstr_to_utf8(script);
}

void FiscalPrinterHandle::uploadLibraryScript(const std::wstring& name, const std::wstring& script) {
  libraryScripts_[name] = Utils::Encodings::wstr_to_utf8(script);
}

void FiscalPrinterHandle::uploadExecutableScript(const std::wstring& id, const std::wstring& script) {
  executableScripts_[id] = script;
}

void FiscalPrinterHandle::fillSingleSettings() { singleSettings_.fill(detector_->settings()); }

void FiscalPrinterHandle::applySingleSettings() { reset(singleSettings_.build()); }

std::wstring FiscalPrinterHandle::propertyNameAsString(int id) { return Params::propertyNameAsString(id); }

std::wstring FiscalPrinterHandle::propertyLogValue(const Utils::Property& property, const std::string& methodName) {
  return Params::propertyLogValue(property, methodName);
}

bool FiscalPrinterHandle::isSecretSetting(int number) const {
  // A register that is not open has not said which model it is, and the
  // device answers only for its own: until then every setting that some
  // model keeps secret is.
  FiscalPrinter* device = detector_ && detector_->isOpened() ? detector_->fiscalPrinter() : nullptr;
  if (device == nullptr) return isAnyModelSecretSetting(number);
  try {
    return device->isSecretSetting(number);
  } catch (...) {
    // Unsure means secret: an empty value in the log costs nothing.
    return true;
  }
}

bool FiscalPrinterHandle::carriesSecretSetting(const Utils::Properties& list, bool valueWithoutNumber) const {
  const Utils::Property* number = nullptr;
  bool value = false;
  for (const Utils::Property* property : list) {
    if (property->id() == Params::LIBPLIX_PARAM_SETTING_ID) number = property;
    if (property->id() == Params::LIBPLIX_PARAM_SETTING_VALUE) value = true;
  }
  if (number == nullptr) return valueWithoutNumber && value;
  return isSecretSetting(static_cast<int>(number->asInteger()));
}

std::wstring FiscalPrinterHandle::logValue(const Utils::Property& value, const std::string& methodName,
                                           bool settingValuesWithoutNumber, bool* namesSecret) const {
  if (value.id() != Params::LIBPLIX_PARAM_JSON_DATA || value.type() != Utils::Property::TypeString)
    return propertyLogValue(value, methodName);
  const std::wstring text = value.asString();
  // A text the task layer refuses unread is not read for the log either:
  // what it holds cannot be masked, so none of it is shown.
  if (text.size() > kMaxJsonTaskTextLength) return std::wstring();
  SecretSettingsFound found;
  const std::wstring masked = maskSecretDeviceParameters(
      text, [this](int number) { return isSecretSetting(number); }, settingValuesWithoutNumber, &found);
  if (namesSecret && found.methodCallNamesSecret) *namesSecret = true;
  if (masked == text) return propertyLogValue(value, methodName);
  // The same kind of text as before, so that it is shown the same way.
  if (dynamic_cast<const Utils::JsonProperty*>(&value) != nullptr)
    return propertyLogValue(Utils::JsonProperty(value.id(), masked), methodName);
  return propertyLogValue(Utils::StringProperty(value.id(), masked), methodName);
}

void FiscalPrinterHandle::logInputProperties(const std::string& methodName) const {
  Logger& log = Logger::instance();
  // Naming and masking the values (a JSON task is a whole document) costs
  // more than the call itself when nobody reads the lines.
  // The inputs are gone when the outputs are logged: the answer is kept.
  // A setting value handed in without its number is refused, and nothing
  // says it is not the Wi-Fi password: it is not shown either.
  secretLog_ = SecretLogState{carriesSecretSetting(input_, true), false};
  if (!log.isEnabled(FiscalPrinter::TAG, Logger::Info)) return;
  const bool secretSetting = secretLog_.settingCall;
  for (const Utils::Property* value : input_) {
    const Params::IdDigits id(value->id());
    // A task that reads a secret setting by a method call gets its value
    // back without the number: the answer is masked by what the task named.
    std::wstring text = secretSetting && value->id() == Params::LIBPLIX_PARAM_SETTING_VALUE
                            ? std::wstring()
                            : logValue(*value, methodName, false, &secretLog_.taskNamesSecret);
    // "> name (id) = value", or "(id, np)" for a value not printable.
    log.pieces(Logger::Info, FiscalPrinter::TAG,
               {L"> ", Params::propertyNameView(value->id(), id), L" (", id.text(),
                value->isPrintable() ? L") = " : L", np) = ", text});
  }
  for (const Utils::Property* value : user_) {
    std::wstring text = propertyLogValue(*value, methodName);
    log.pieces(Logger::Info, FiscalPrinter::TAG, {L"> USER_", Params::IdDigits(value->id()).text(), L" = ", text});
  }
}

void FiscalPrinterHandle::logOutputProperties(const std::string& methodName) const {
  Logger& log = Logger::instance();
  if (!log.isEnabled(FiscalPrinter::TAG, Logger::Info)) return;
  // A record of the settings report names its setting in the same list.
  const bool secretRecord = carriesSecretSetting(output_);
  for (const Utils::Property* value : output_) {
    const Params::IdDigits id(value->id());
    // A device marks a secret setting's value not printable as well.
    const bool secretSetting = secretLog_.settingCall || secretRecord || !value->isPrintable();
    std::wstring text = secretSetting && value->id() == Params::LIBPLIX_PARAM_SETTING_VALUE
                            ? std::wstring()
                            : logValue(*value, methodName, secretLog_.taskNamesSecret);
    log.pieces(Logger::Info, FiscalPrinter::TAG,
               {L"< ", Params::propertyNameView(value->id(), id), L" (", id.text(), L") = ", text});
  }
}

}  // namespace Plix10::FiscalPrinter
