// The device's start-up: the link is bound, the register identified, its
// firmware described, the driver's settings for it applied, its listeners
// started and the assistant's cache filled. Each step's failure either ends
// the open or is only logged, as the register's users rely on.
#include <chrono>
#include <thread>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/logging/logger.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_channels.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/startup/decimal_text.h"
#include "driver/protocol5/startup/quen50_model_codes.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kInitLogTag = "FiscalPrinter";
// The task-status question "is channel 194 (0xC2) there": any answer means
// the register reports the state of running commands.
const Bytes kTaskStatusProbe{0xA9, 0xAB, '1', '9', '4'};
// The register's own mark that a certification run is under way.
constexpr int kCertificationModeSetting = 20000;
constexpr int kModelRounds = 10;
constexpr size_t kFullVersionAnswer = 6;
constexpr size_t kVersionTextsAnswer = 5;
constexpr int kDeviceLogChannel = 0xF5;
constexpr int kOfdChannelSetting = 276;
constexpr int kOfdThroughDriver = 5;
constexpr uint8_t kDeviceInfo1 = 0x22;
constexpr uint8_t kDeviceInfo2 = 0x31;

Utils::CmdBuf text(const char* value) { return Utils::CmdBuf::fromString(std::string(value)); }

std::wstring field(const std::vector<std::wstring>& fields, size_t index) {
  return index < fields.size() ? fields[index] : std::wstring();
}

std::wstring utf8Field(const Fields& answer, size_t index) {
  return index < answer.size() ? answer[index].asString(Utils::Encodings::Utf8) : std::wstring();
}

std::wstring describe(const Utils::Exception& error) {
  return error.description().empty() ? defaultErrorText(error.code()) : error.description();
}

}  // namespace

void Quen50FiscalPrinter::init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
                               const unsigned char* guiPattern) {
  startLink(port, parameters, guiPattern);
  // The automatic model only learns which register answers; the detector
  // then starts this object again for the real one.
  if (model == kModelAuto) throw Utils::NeedRecreateDriver(identifyAutomaticModel());
  doGetPatternParameters();
  mergeParameters();
  const size_t versionFields = readFirmwareDescription(model);
  readFirmwareGeneration();
  readSettingsScriptVersion();
  learnMiniPosPacketSize();
  learnDefaultPaperInfo();
  readInitialDocumentState();
  // The checked marking codes belong to one register.
  ownMarkingTable().updateSerialNumber(doGetSerial());
  // So do the facts of its last document, kept by the handle.
  takeUpDocumentMemo();
  startRelayIfCarried();
  startListeners();
  driverSettings_.loadJsonSettings();
  loadAdditionalLines();
  sendDriverVersion();
  // In certification mode every register is asked, and told when it is not
  // yet in it; the certification firmware of these two models also tests
  // the driver only when its setting says so. A register that refuses is no
  // reason to fail the start.
  if (isCertification() && (model == 99 || model == 76))
    doWriteSettingValue(kCertificationModeSetting, Utils::BoolProperty(LIBPLIX_PARAM_SETTING_VALUE, true), true);
  initMarkingEngine();
  fillAssistantCache(versionFields >= kVersionTextsAnswer);
  checkMergePositionsSupport();
  makeUpdaterWorker();
}

// Binds the port, keeps the tables, forgets the transports of an earlier
// start, and learns the register's channels.
void Quen50FiscalPrinter::startLink(Ports::AbstractPort* port, const KKTParameter* parameters,
                                    const unsigned char* guiPattern) {
  if (port != link_->port()) {
    // Stop the receive thread before the port under it changes.
    link_->deactivate(false);
    link_->setPort(port);
  }
  // A start without tables (firmware loading restarts so) keeps the model's.
  if (parameters) parameters_ = parameters;
  if (guiPattern) guiPattern_ = guiPattern;
  {
    Utils::Threading::ScopedMutex guard(transportsMutex_);
    for (auto& [number, transport] : transports_) droppedTransports_.push_back(std::move(transport));
    transports_.clear();
  }
  if (!link_->port()) throw Utils::Exception(1, L"");
  if (!link_->isOpened()) link_->port()->open();
  link_->activate();
  learnChannels();
}

void Quen50FiscalPrinter::learnChannels() {
  try {
    trApp()->query(kTaskStatusProbe, link_->timings().packetSizeTimeout, 0);
    taskStatusSupported_ = true;
  } catch (const std::exception&) {
    taskStatusSupported_ = false;
  }
  fiscalPacketSize_ = getSubSystemMaxPacketSize(*trApp(), 0xC3, fiscalPacketSize_);
  systemPacketSize_ = getSubSystemMaxPacketSize(*trApp(), 0xC5, systemPacketSize_);
  link_->updateMaxPacketSize(getSubSystemMaxPacketSize(*trApp(), 0xC2, 512));
  const std::pair<int, int> sizes[] = {{0xC3, fiscalPacketSize_}, {0xC5, systemPacketSize_}};
  Utils::Threading::ScopedMutex guard(transportsMutex_);
  for (const auto& [number, size] : sizes) {
    auto found = transports_.find(number);
    if (found != transports_.end())
      static_cast<Quen50ChannelTransport*>(found->second.get())->updateMaxPacketSize(size);
  }
}

int Quen50FiscalPrinter::identifyAutomaticModel() {
  std::vector<std::wstring> versions;
  for (int round = 1; round <= kModelRounds; ++round) {
    versions = doGetFirmwareVersions();
    if (versions.size() < kFullVersionAnswer) {
      Logger::instance().warn(kInitLogTag, L"Некорректный размер ответа, повторяем...");
    } else if (versions[0] == L"0") {
      Logger::instance().warn(kInitLogTag, L"Некорректный код модели, повторяем...");
    } else {
      break;
    }
    if (round < kModelRounds) pause(startupTimings_.modelRoundPause);
  }
  return modelFromDeviceCode(decimalOrZero(field(versions, 0)));
}

size_t Quen50FiscalPrinter::readFirmwareDescription(int openedModel) {
  const std::vector<std::wstring> versions = doGetFirmwareVersions();
  if (versions.size() >= kVersionTextsAnswer) {
    fwConfig_.firmwareVersion = versions[2];
    fwConfig_.templatesVersion = versions[3];
    fwConfig_.configurationVersion = versions[4];
    Logger::instance().info(kInitLogTag, L"Конфигурация ПО ККТ: %ls", fwConfig_.configurationVersion.c_str());
  }
  if (versions.size() >= kFullVersionAnswer) fwConfig_.bootVersion = versions[5];
  // A short answer leaves the fields it lacks empty: real model and project 0.
  realModel_ = modelFromDeviceCode(decimalOrZero(field(versions, 0)));
  model_ = openedModel;
  fwConfig_.projectNumber = decimalOrZero(field(versions, 1));
  fwConfig_.debugFirmware = isDebugFirmware();
  setHardwareFacts(fwConfig_.projectNumber, firmwareVersionText_);
  return versions.size();
}

// One value under several names: the settings-script version that device
// setting reads consult. A register that cannot say leaves it empty.
void Quen50FiscalPrinter::readSettingsScriptVersion() {
  try {
    settingsScriptVersion_ = utf8Field(querySystem(kDeviceInfo1, kDeviceInfo2, {text("1")}), 0);
  } catch (const Utils::Exception&) {
    settingsScriptVersion_.clear();
  }
  setHardwareFacts(fwConfig_.projectNumber, settingsScriptVersion_);
}

// Only the registers with a point-of-sale part have the channel.
void Quen50FiscalPrinter::learnMiniPosPacketSize() {
  if (realModel_ != 82 && realModel_ != 84) return;
  miniPosPacketSize_ = getSubSystemMaxPacketSize(*trApp(), 0xC9, miniPosPacketSize_);
  static_cast<Quen50ChannelTransport*>(minipos())->updateMaxPacketSize(miniPosPacketSize_);
}

// A register that reaches the fiscal-data operator through the driver
// needs the relay running; one that cannot say still opens.
void Quen50FiscalPrinter::startRelayIfCarried() {
  if (settings().OfdChannel != LIBPLIX_OFD_CHANNEL_PROTO) return;
  try {
    Utils::Properties setting = doReadSettingHigh(kOfdChannelSetting);
    bool carried = false;
    for (const Utils::Property* value : setting.values) {
      if (value->id() == LIBPLIX_PARAM_SETTING_VALUE && value->asInteger() == kOfdThroughDriver) carried = true;
    }
    setting.reset();
    enableEthernetOverDriver(carried);
  } catch (const Utils::Exception& error) {
    Logger::instance().error(kInitLogTag, L"Ошибка определения канала ОФД - %ls", describe(error).c_str());
  }
}

void Quen50FiscalPrinter::stopDeviceLogger() {
  if (!logger_) return;
  link_->setSystemCallback(kDeviceLogChannel, nullptr);
  logger_->stop();
  logger_.reset();
}

// The device log is labelled with the register it came from; an earlier
// start's listener goes first, so there is only ever one.
void Quen50FiscalPrinter::startListeners() {
  stopDeviceLogger();
  logger_ = std::make_unique<Quen50Logger>(link_.get(), serialNumber_);
  link_->setSystemCallback(kDeviceLogChannel, logger_.get());
  logger_->start();
  if (printerCallback_) {
    link_->setSystemCallback(PrinterCallback::SYSTEM_ID, printerCallback_.get());
    printerCallback_->start();
  }
}

// Each identity read stands alone: what one cannot read stays empty and
// the next is still asked.
void Quen50FiscalPrinter::fillAssistantCache(bool versionTextsRead) {
  std::wstring serial, mac, uin, fnSerial;
  try {
    serial = doGetDeviceInfo().serialNumber;
  } catch (const Utils::Exception&) {
  }
  try {
    const Fields answer = querySystem(kDeviceInfo1, kDeviceInfo2, {text("8")});
    if (!answer.empty()) mac = Utils::MACProperty(LIBPLIX_PARAM_MAC_ADDRESS, answer[0]).asString();
  } catch (const Utils::Exception&) {
  }
  try {
    uin = utf8Field(querySystem(kDeviceInfo1, kDeviceInfo2, {text("9")}), 0);
  } catch (const Utils::Exception&) {
  }
  try {
    fnSerial = utf8Field(queryFiscal('2', '3', {text("0")}), 0);
  } catch (const Utils::Exception&) {
  }
  AssistantCache& cache = assistantCache();
  cache.setSerialNumber(serial);
  cache.setRealModel(realModel_);
  cache.setFirmware(versionTextsRead ? fwConfig_.configurationVersion : std::wstring());
  cache.setMac(mac);
  cache.setUin(uin);
  cache.setFnSerialNumber(fnSerial);
}

// Listeners first, so that none of them writes into a closed link.
void Quen50FiscalPrinter::close() {
  if (logger_) logger_->stop();
  if (networkRelay_) networkRelay_->stop();
  if (printerCallback_) printerCallback_->stop();
  stopUpdaterWorker();
  link_->close();
}

void Quen50FiscalPrinter::pause(int milliseconds) {
  if (sleep_) {
    sleep_(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace Plix10::FiscalPrinter::Quen
