// The protocol-5 device object. It owns the link to the register and one
// transport per logical channel, learns how large a packet each channel
// takes, and forwards close, isOpened and the port questions to the link.
// Its start-up attaches the detector's port and learns the channels; the
// device operations answer error 11 until the layers that carry them out
// join it.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "driver/frame/abstract_report.h"
#include "driver/frame/document_memo.h"
#include "driver/frame/journal.h"
#include "driver/frame/stub_fiscal_printer.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/documents/document_item_queues.h"
#include "driver/protocol5/documents/document_printer.h"
#include "driver/protocol5/documents/merged_receipt_items.h"
#include "driver/protocol5/documents/quen50_receipt_calculator.h"
#include "driver/protocol5/documents/receipt_state.h"
#include "driver/protocol5/link/printer_callback.h"
#include "driver/protocol5/link/quen50_app_transport.h"
#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/protocol5/link/quen50_logger.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/marking/fnm_keys_timings.h"
#include "driver/protocol5/queries/fn_document_answer.h"
#include "driver/protocol5/queries/quen50_non_fiscal_emulator.h"
#include "driver/protocol5/queries/query_cache.h"
#include "driver/protocol5/queries/universal_counters.h"
#include "driver/protocol5/settings/driver_settings_file.h"
#include "driver/protocol5/settings/network_relay.h"
#include "driver/protocol5/settings/pattern_descriptors.h"
#include "driver/protocol5/settings/pattern_parameters.h"
#include "driver/protocol5/startup/firmware_timings.h"
#include "driver/protocol5/startup/quen50_fw_version_info.h"
#include "driver/protocol5/startup/startup_timings.h"
#include "driver/protocol5/startup/updater_backend.h"
#include "driver/utils/exception.h"
#include "driver/utils/number.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50TrAppTransport;
class IMarkingImpl;
class UpdaterWorker;

class Quen50FiscalPrinter : public StubFiscalPrinter, public IUpdaterBackend {
 public:
  static constexpr int kDefaultPacketSize = 256;
  // The command group that hands its command on to the fiscal storage.
  static constexpr uint8_t kStoragePassThrough = '4';

  // No input or output happens here. The marking table is the one the
  // previous device object of the detector had.
  Quen50FiscalPrinter(void* handle, const Settings& settings, const MarkingTable& markingTable);
  ~Quen50FiscalPrinter() override;

  // The whole start-up on the port the detector opened: the link, the
  // register's identity and firmware, the driver's settings for it, its
  // listeners and the assistant's cache. The automatic model only learns
  // which register answers and asks the detector (NeedRecreateDriver) to
  // start again with it.
  void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
            const unsigned char* guiPattern) override;
  void close() override;
  bool isOpened() const override;
  int getPortType() override;
  int getPortSubType() override;

  void readModelFlags(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  // Finishes a document whose printing was interrupted.
  void continuePrint(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  Utils::Encodings::Encoding getAttributesEncoding() const override { return Utils::Encodings::Cp866; }
  // The model's table as the detector gave it; the model's settings form
  // merged with the register's pattern (null without a form); the pattern's
  // registers as UTF-8 JSON, a copy the caller frees with free.
  const unsigned char* getGuiParameters() const override;
  const KKTParameter* getParameters() const override { return parameters_; }
  char* getGuiPatternQueries() const override;
  void enableAutoCliche() override {}
  void disableAutoCliche() override {}
  std::wstring getSerialNumber() override { return serialNumber_; }
  // The model the register says it is (0 until start-up has read it, and
  // for a register the driver does not know).
  int getDeviceModel() override { return realModel_; }
  Platform getDevicePlatform() override { return Platform50; }

  // Device start-up, identification, clock and service operations.
  // The firmware description start-up reads from "22", "24" and the JSON
  // configuration.
  struct FwConfig {
    unsigned generation = 0;
    int projectNumber = 0;
    std::wstring firmwareVersion;
    std::wstring templatesVersion;
    std::wstring bootVersion;
    std::wstring configurationVersion;
    bool debugFirmware = false;
  };
  const FwConfig& fwConfig() const { return fwConfig_; }
  int realModel() const { return realModel_; }
  int openedModel() const { return model_; }
  const std::wstring& settingsScriptVersion() const { return settingsScriptVersion_; }
  Quen50FwVersionInfo& fwVersionInfo() { return *fwVersionInfo_; }
  const Quen50Logger* deviceLogger() const { return logger_.get(); }
  void setStartupTimings(const StartupTimings& timings) { startupTimings_ = timings; }
  const StartupTimings& startupTimings() const { return startupTimings_; }
  // The printers built into host terminals and the models with their own
  // clock rule; each asks its host test only for its own real model.
  bool isKavroTerminalA() const;
  bool isHostTerminalF() const;
  bool isModel93() const { return realModel_ == 93; }
  bool isModel48() const { return realModel_ == 48; }
  bool isHostTerminalPrinter() const;
  // The routine clock rule before a shift opens: the clock is set only when
  // it is near the computer's. Every failure is error 218.
  void doSyncTime();
  bool isCertification() override;
  void poweroff(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void initDevice(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void writeDateTime(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void initMGM(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void runCommand(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void removeBTPairedDevices(const Utils::Properties& in, Utils::Properties& out,
                             const Utils::Properties& user) override;
  // A boot-loader request: the code bytes and the data go out unescaped.
  Utils::CmdBuf queryBoot(uint8_t code1, uint8_t code2, const Utils::CmdBuf& data, int timeout, int flags);
  // Closes the link, sets the rate on a serial port and opens it again.
  void reopenLinkAtRate(int baudRate);

  // The channel transports, each made on first use and kept until the
  // device object goes.
  Quen50AppTransport* fiscal();
  Quen50AppTransport* system();
  Quen50AppTransport* minipos();
  Quen50AppTransport* boot();
  Quen50TrAppTransport* trApp();
  // The transport of any channel; a channel without one of the kinds above
  // gets a raw transport.
  Quen50AppTransport* channel(int channelNumber);

  Quen50LowTransport* transport() const { return link_.get(); }
  bool isTaskStatusSupported() const { return taskStatusSupported_; }
  int fiscalPacketSize() const { return fiscalPacketSize_; }
  int systemPacketSize() const { return systemPacketSize_; }
  int miniPosPacketSize() const { return miniPosPacketSize_; }

  // The listener of the printer's own line blocks; none is installed by
  // the driver itself. Registered and started by init, stopped by close.
  void setPrinterCallback(std::unique_ptr<PrinterCallback> callback);

  // Command exchange. A command is its two code characters and its fields;
  // the answer is the list of answer fields. Every failure leaves as a
  // driver error; a sensitive command passes ExchangeFlag::kSensitive.
  Fields queryFiscal(uint8_t code1, uint8_t code2, const Fields& fields = {}, int timeout = -1, int flags = 0,
                     bool hideValues = false);
  Fields querySystem(uint8_t code1, uint8_t code2, const Fields& fields = {}, int timeout = -1, int flags = 0,
                     bool hideValues = false);
  Fields queryMiniPos(uint8_t code1, uint8_t code2, const Fields& fields = {}, int timeout = -1, int flags = 0,
                      bool hideValues = false);
  Fields queryTrApp(uint8_t code1, uint8_t code2, const Fields& fields = {}, int timeout = -1, int flags = 0,
                    bool hideValues = false);
  Fields doQueryCommon(Transport* transport, uint8_t code1, uint8_t code2, const Fields& fields, int timeout, int flags,
                       bool hideValues);
  // One exchange of encoded bytes under the query mutex: the result code
  // followed by the encoded answer fields, empty with kNoAnswer.
  Utils::CmdBuf query(Transport* transport, const Utils::CmdBuf& command, int timeout, int flags);
  static Fields parseBuff(const Utils::CmdBuf& data) { return Quen::parseBuff(data); }

  // Device error mapping: what a refused command becomes, run inside the
  // exchange that the refusal ended.
  Utils::CmdBuf processError(int code, Transport* transport, const Utils::CmdBuf& command, int timeout, int flags);

  // Forgets every attribute read from the register once and kept, so that
  // the next use reads it again.
  void resetCachedAttrubutes();

  // Device service operations. While an updater thread id is set, only that
  // thread talks to the register; 0 lifts the lock.
  void setUpdateTID(long threadId) override;

  // Firmware loading and restarts. An image goes through the boot loader
  // when the register has one, else over the system channel by its type;
  // after a load the printer of a host terminal is waited for and the
  // device started again as the model that answers.
  void reboot(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void flashFirmware(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void doFlashFirmware(const std::vector<uint8_t>& image, int imageType, bool waitForReboot);
  void doFlashMainFirmware(const std::vector<uint8_t>& image, bool reportProgress);
  void setFirmwareTimings(const FirmwareTimings& timings) { firmwareTimings_ = timings; }
  const FirmwareTimings& firmwareTimings() const { return firmwareTimings_; }

  // The online updater: the worker made by start-up, the backend it calls,
  // and the installation of the cached firmware.
  bool fillDeviceInfo(DeviceInfo& info) override;
  void forceUpdate() override;
  void onlineUpdate(bool restartWorker);
  void printPreOnlineUpdateSlip();
  void printPostOnlineUpdateSlip(const std::wstring& version);
  UpdaterWorker* updaterWorker() const { return updaterWorker_.get(); }
  // Announces the driver's version record on the system channel ("!a");
  // never fails.
  void sendDriverVersion();

  // Raw command operations. runFNCommand passes one fiscal-storage command
  // through the register and answers the storage's answer block (empty when
  // there is none); guidToArray reads the text of LIBPLIX_PARAM_GUID.
  void runFnCommand(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  Utils::CmdBuf runFNCommand(uint8_t fnCommand, const Utils::CmdBuf& data, int timeout = -1);
  static Utils::CmdBuf guidToArray(const std::wstring& text);
  // Any command on channel 0xC3, 0xC5 or 0xC9 (others: error 11). With
  // keepErrors the device's refusal does not raise: its result code is in
  // lastError either way.
  Fields doRunCommand(int channelNumber, uint8_t code1, uint8_t code2, const Fields& fields, int& lastError,
                      int timeout, bool noAnswer, bool keepErrors);

  // User memory and device scripts: "Q2" runs a stored script and answers
  // its result fields; script "1002" reads a value kept under an id.
  Fields doRunUserScript(const std::string& scriptId, const Utils::CmdBuf& parameter, int timeout);
  std::wstring doReadUserStringWithScript(uint16_t id);
  Utils::Number doReadUserNumberWithScript(uint16_t id);

  // Fiscal tags. One tag goes into the open document ("aA") or the sales
  // notice ("bS") at once; an empty value sends nothing. Tags carrying
  // personal data travel as sensitive exchanges.
  void writeTagValue(int tag, const Utils::CmdBuf& value, bool printable);
  void writeUserTagValue(int tag, const Utils::CmdBuf& value, bool printable);
  void writeUserTagValue(int tag, uint8_t value, bool printable);
  void writeUserAttributes(const Utils::Properties& user);
  void writeFNTags(const Utils::Properties& in, Utils::Properties& out);
  void writeFNAttributes(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void writeSalesNotice(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  // Adds the time zone to the sales notice of a receipt with marked items,
  // once per receipt, when the firmware asks for it.
  void addTimeZoneToSalesNoticeIfNeeded();
  ReceiptState& receiptState() { return receiptState_; }
  // The storage's count before the current document, as the record keeps it.
  uint32_t documentNumberBefore() { return documentMemo().documentNumber; }
  void setFirmwareGeneration(int generation) { firmwareGeneration_ = generation; }
  // The computer's offset from UTC in seconds, east positive; tests replace
  // the local zone with their own.
  using UtcOffsetSource = long (*)();
  void setUtcOffsetSource(UtcOffsetSource source) { utcOffsetSource_ = source; }

  // Cashier registration ("B1"). The name sent carries the prefix of driver
  // setting 10000; the calculation-only form registers the cashier for the
  // receipt size calculator without a command. Kept unchanged on failure.
  struct Cashier {
    std::wstring name;
    std::wstring vatin;
  };
  void operatorLogin(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void doOperatorLogin(const std::wstring& name, const std::wstring& vatin, bool calculationOnly);
  const Cashier& registeredCashier() const { return cashier_; }
  // Sets the register's clock from the computer's where the model allows it;
  // answers whether it did.
  bool syncTime();

  // Queries: the status word, the fiscal storage's state, the registration
  // and the register's identity.
  struct Status {
    uint32_t fatalStatus = 0;
    uint32_t flags = 0;
    uint32_t documentType = 0;
    uint32_t availableOperations = 0;
    bool hasExtra = false;
    uint32_t extra = 0;
  };
  struct DeviceIdInfo {
    std::wstring serialNumber;
    std::wstring modelName;
  };
  Status doGetStatusBytes();
  void getStateForAssistant(bool& shiftOpened, bool& documentOpened) override;
  Utils::CmdBuf doGetFNStatus();
  Utils::CmdBuf doGetFNShiftStatus();
  std::wstring doGetFNSerial();
  int ffdVersion();
  // The tag's value in the current registration, read once and kept.
  std::unique_ptr<Utils::FNArrayProperty> getRegistrationParam(unsigned tag);
  DeviceIdInfo doGetDeviceInfo();
  std::wstring doGetSerial();
  // The settings the driver keeps for this register, in a file named by its
  // serial number.
  DriverSettingsFile& driverSettings() { return driverSettings_; }
  // The register's clock in seconds since 1970 ("A1"); a clock fault
  // (179) gives 0 when the caller tolerates it.
  int32_t doGetDateTime(bool tolerateClockFault);
  Quen50NonFiscalEmulator& nonFiscalEmulator() { return *nonFiscalEmulator_; }

  // Fiscal-storage data queries: the storage's state, its exchanges, its
  // totals, its stored documents and the registration, by data type.
  void queryFNData(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  // A stored document by number, in the extended form where the storage
  // has it; the first read learns which command the storage takes.
  FnDocumentAnswer doReadFnDocument(uint32_t number);
  // Tests put their own emulator in front of the register.
  void setNonFiscalEmulator(std::unique_ptr<Quen50NonFiscalEmulator> emulator) {
    nonFiscalEmulator_ = std::move(emulator);
  }

  // Printing services the documents use. Items held back for the next
  // document wait in the four queues; the header and footer lines are the
  // caller's additional lines printed around every document.
  struct PaperInfo {
    int lineWidth = 0;
    int fontWidth = 0;
    int lineLength = 0;
  };
  DocumentItemQueues& itemQueues() { return itemQueues_; }
  void doPrintText(const Receipt::ItemText& item);
  void doPrintText(const std::wstring& line, int attribute, bool storeInJournal);
  void doPrintFormatText(const std::wstring& text);
  int getDefaultFont();
  PaperInfo getPaperInfo(int font);
  void doPrintCliche(int part);
  void doPrintAdditionalCliche(const std::vector<std::wstring>& lines);
  bool hasAdditionalHeaderLines() const { return !additionalHeaderLines_.empty(); }
  bool hasAdditionalFooterLines() const { return !additionalFooterLines_.empty(); }
  const std::vector<std::wstring>& additionalHeaderLines() const { return additionalHeaderLines_; }
  const std::vector<std::wstring>& additionalFooterLines() const { return additionalFooterLines_; }
  void doOpenDrawer(int onTime);
  bool isDrawerOpened();
  void doPrintPicture(const Receipt::ItemPicture& item);
  void doPrintBarcode(const Receipt::ItemBarcode& item);
  int doClichePicturesCount();
  // Deletes the numbered pictures of the driver's store for this register;
  // files without a number stay unless every BMP file of the folder goes.
  void deleteStoredPictures(bool everyPicture = false);

  // Device settings by number: one LIBPLIX_PARAM_SETTING_VALUE. The list
  // returned owns its value: the caller resets it.
  Utils::Properties doReadSettingHigh(int number);
  void readDeviceSetting(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void writeDeviceSetting(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void commitSettings(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void resetSettings(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  bool isSecretSetting(int number) const override;
  // With `quiet` a driver error anywhere in the write is swallowed.
  void doWriteSettingValue(int number, const Utils::Property& value, bool quiet);
  Fields doReadSettingsGroup(uint8_t code1, uint8_t code2);
  Fields doReadSettingsGroupMiniPos(uint8_t code1, uint8_t code2);
  // What start-up learns of the hardware that setting 380 depends on: the
  // second number of the device-type answer and the firmware version text.
  void setHardwareFacts(int deviceTypeNumber, const std::wstring& firmwareVersion) {
    deviceTypeNumber_ = deviceTypeNumber;
    firmwareVersionText_ = firmwareVersion;
  }
  // The network relay that carries the register's exchange with the
  // fiscal-data operator through the driver; none until start-up makes one.
  void disableOfdChannel(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void enableOfdChannel(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void setNetworkRelay(std::unique_ptr<NetworkRelay> relay) { networkRelay_ = std::move(relay); }
  NetworkRelay* networkRelay() const { return networkRelay_.get(); }
  // Switching the relay on makes one with this factory when there is none.
  void setNetworkRelayFactory(std::function<std::unique_ptr<NetworkRelay>()> factory) {
    networkRelayFactory_ = std::move(factory);
  }
  void enableEthernetOverDriver(bool on);
  // Takes the relay off the link, stops and deletes it; none is left.
  void dropNetworkRelay();
  // The device's part of the monitoring report.
  Monitoring::MonitoringDeviceSettings getMonitoringDeviceSettings() override;

  // Pictures: printed at once as packed dot lines ("PB"), kept in the
  // register's picture memory ("C1" to "C3") or in the driver's store for
  // this register.
  void printPicture(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void printPixelBuffer(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void uploadPicture(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void uploadPictureCliche(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void uploadPixelBuffer(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void uploadPixelBufferCliche(const Utils::Properties& in, Utils::Properties& out,
                               const Utils::Properties& user) override;
  void downloadPicture(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void downloadPixelBuffer(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void clearPictures(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void uploadPictureMemory(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void uploadPixelBufferMemory(const Utils::Properties& in, Utils::Properties& out,
                               const Utils::Properties& user) override;
  void printPictureByNumber(const Utils::Properties& in, Utils::Properties& out,
                            const Utils::Properties& user) override;
  // Barcodes: a QR code the register draws itself ("PD"), any other code
  // as a picture, and a QR code with the waiting overlay texts through
  // the register's script "1006".
  void printBarcode(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void doPrintHardwareBarcode(const std::wstring& text, int type, int correction, int version, bool printText,
                              int scale, int alignment, int height, bool storeInJournal);
  void doPrintLinearBarcodePicture(const Utils::Graphic::Image& picture, int offset);
  void doPrintBarcodeWithOverlay(const Receipt::ItemBarcode& item, int defer);
  void doPrintPictureLine(const Utils::CmdBuf& data, int repeat, int offset, int width);
  void doLoadPictureLine(const Utils::CmdBuf& data, int height, int width, bool begin, int number, int margin);
  void doPrintPicture(const Utils::Graphic::Image& picture, int offset);
  // Writes the picture into the register's memory: slot 0 when
  // overwriting, else the first slot past the array; `number` tells which.
  void doUploadPicture(const Utils::Graphic::Image& picture, int& number, int margin, bool overwrite);

  // Device information and data queries: the printer mechanism, the
  // document counters, the status block and the data types of
  // libplix_query_data; nothing here keeps state but the serial number.
  void queryDeviceData(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void readOutputPropertyEvent(int id) override;
  // The printer status word: "02" field 1 in the low half, field 2 (when
  // the register sends it) in the high half.
  uint64_t doGetPrinterStatus();
  // "11": shift, document and receipt numbers; a null pointer skips one.
  void doGetCounters(uint32_t* shiftNumber, uint32_t* documentNumber, uint32_t* receiptNumber);
  // "14" of the counter group of a receipt type; error 48 before anything
  // is sent for a type without a group.
  Fields getShiftCounters(int receiptType);
  // Appends the whole status block; a failing command ends it with the
  // values appended so far left in the list.
  void doGetStatus(Utils::Properties& out);
  // The texts of the "22" answer in order: device code, project, firmware,
  // templates, configuration, boot loader.
  std::vector<std::wstring> doGetFirmwareVersions();
  std::wstring doGetFirmwareVersion(int index);

  // Universal counters. The cache is filled only by cacheUniversalCounters
  // and emptied only by clearUniversalCountersCache.
  void writeUniversalCountersSettings(const Utils::Properties& in, Utils::Properties& out,
                                      const Utils::Properties& user) override;
  void readUniversalCountersSettings(const Utils::Properties& in, Utils::Properties& out,
                                     const Utils::Properties& user) override;
  void queryUniversalCountersState(const Utils::Properties& in, Utils::Properties& out,
                                   const Utils::Properties& user) override;
  void resetUniversalCounters(const Utils::Properties& in, Utils::Properties& out,
                              const Utils::Properties& user) override;
  void cacheUniversalCounters(const Utils::Properties& in, Utils::Properties& out,
                              const Utils::Properties& user) override;
  void readUniversalCounterSum(const Utils::Properties& in, Utils::Properties& out,
                               const Utils::Properties& user) override;
  void readUniversalCounterQuantity(const Utils::Properties& in, Utils::Properties& out,
                                    const Utils::Properties& user) override;
  void clearUniversalCountersCache(const Utils::Properties& in, Utils::Properties& out,
                                   const Utils::Properties& user) override;
  void doReadUniversalCountersState(UCState& state);
  void doReadUniversalCountersConfig(UCConfigs& configs);
  void doReadUniversalCounters(Utils::CmdBuf& data);
  uint64_t doReadUniversalCounter(const Utils::Properties& in, UCType type);
  // Settings model. Start-up reads the register's settings pattern (from
  // the development file, the cache or the register) and merges it with the
  // model's table and form; from then on every setting is found by number.
  // A number nobody describes gives null and is not added.
  const KKTParameter* getParameter(int number) const;
  void mergeParameters();
  void doGetPatternParameters();
  const PatternParameters& patternParameters() const { return patternParameters_; }
  // The most pattern text the register may send: a register that never ends
  // its text must not make the driver grow without bound.
  static constexpr size_t kMaxPatternBytes = 1024 * 1024;
  // Text, paper geometry, the additional header and footer lines, the cash
  // drawer and the beeper, and the firmware's own description.
  void printText(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void lineFeed(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void printCliche(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void setHeaderLines(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void setFooterLines(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void openDrawer(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void beep(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  int doGetFontWidth(int font);
  int doGetPixLineLength();
  void doBeep(int frequency, int duration);
  // The firmware's JSON description read in parts; null when the register
  // has none or it cannot be read. Never fails.
  Json::Value doGetJsonFwConfig();
  int firmwareGeneration() const { return firmwareGeneration_; }
  // Start-up steps: the firmware generation, the default font's geometry,
  // and the header and footer lines kept in the cache file.
  void readFirmwareGeneration();
  void learnDefaultPaperInfo();
  void loadAdditionalLines();
  // Whether the drawer hangs on the host terminal's GPIO lines rather than
  // on the register. The GPIO folder and the pause between pulses are
  // replaceable so that tests touch neither the host nor the clock.
  bool isKavroTerminalB() const;
  bool isKavroTerminalC() const;
  void setGpioFolder(const std::string& folder) { gpioFolder_ = folder; }
  using Sleep = void (*)(int milliseconds);
  void setSleep(Sleep sleep) { sleep_ = sleep; }
  Sleep sleep() const { return sleep_; }
  // Waits through the replaceable sleep.
  void pause(int milliseconds);

  // The register's user memory ("QA"-"QF") and its stored scripts run now
  // or after the next document; values written under 16-bit identifiers
  // by script "1001".
  void userMemoryOperation(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void callScript(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  Utils::CmdBuf doReadUserMemoryData(uint32_t address, uint32_t count);
  void doWriteUserMemoryData(uint32_t address, const Utils::CmdBuf& data);
  std::wstring doReadUserMemoryString(uint32_t address);
  void doWriteUserMemoryString(uint32_t address, const std::wstring& text);
  void doWriteUserDataWithScript(uint16_t id, const Utils::CmdBuf& value);
  void doWriteUserDataWithScript(uint16_t id, const std::wstring& value);
  void doWriteUserDataWithScript(uint16_t id, const Utils::Number& value);

  // The register's own cliché in markup lines: read with ")D" (the escape
  // text handed out when asked); the lines the settings writer filed
  // (index from 0) are written back with ")d" when settings are committed.
  // saveCliche answers whether ")d" was sent.
  std::vector<std::wstring> loadCliche(std::wstring* rawText = nullptr);
  void setPendingClicheLine(int index, const std::wstring& text) { pendingClicheLines_[index] = text; }
  bool hasPendingClicheLines() const { return !pendingClicheLines_.empty(); }
  bool saveCliche();
  // Documents: the steps every fiscal and service document goes through,
  // the queues printed around them, the journal of closed documents, and
  // the operations built on them.
  void beginNonFiscalDocument(const Utils::Properties& in, Utils::Properties& out,
                              const Utils::Properties& user) override;
  void endNonFiscalDocument(const Utils::Properties& in, Utils::Properties& out,
                            const Utils::Properties& user) override;
  void report(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void fnOperation(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;

  void doBeginDocument(int documentType, bool devicePrintsOpening, const std::optional<Status>& status, int flags,
                       int taxationSystem);
  void doEndDocument(bool electronic, bool printFooter, bool continuePrinting, bool postItems);
  void doCancelDocument(bool ignoreClosedDocument);
  // Finishes a document whose printing was interrupted; `finished` tells
  // whether it closed one. Answers the status after the step.
  Status doContinuePrintIfNeeded(const Status& status, bool* finished);
  Status doContinuePrintIfNeeded(bool* finished = nullptr);
  // Returns when the document that `error` interrupted counts as closed;
  // throws otherwise.
  void doCheckDocumentPrintResult(const Utils::Exception& error);
  // The storage's count before the document that begins now, kept in the
  // handle's record for the document it answers for; a document that no
  // operation named becomes, in the record, one known by this count alone.
  void cacheDocumentNumberAndKind();
  // The record of the last document: the handle's when there is a handle,
  // so that it outlives this object.
  DocumentMemo& documentMemo();

  // The queues and the opening and closing content of a document.
  bool isNeedPreItems() const { return !itemQueues_.preItems.empty(); }
  bool isNeedPostItems() const { return !itemQueues_.postItems.empty(); }
  bool isNeedOverlayBarcodeText() const { return !itemQueues_.overlayBarcodeTexts.empty(); }
  bool hasPreDocumentItems();
  bool hasPostDocumentItems();
  void clearPreItems() { itemQueues_.preItems.clear(); }
  void clearPostItems() { itemQueues_.postItems.clear(); }
  void clearOverlayBarcodeText() { itemQueues_.overlayBarcodeTexts.clear(); }
  void clearAfterPositionTextItems() { itemQueues_.afterPositionTexts.clear(); }
  void clearPrePostItems();
  void clearAllItemQueues();
  void printPreItemsFull(bool printItems);
  bool doPrintPreCliche(bool printCliche);
  bool doPrintPreItems(bool printCliche);
  void printPostItemsFull(bool printItems);
  bool doPrintPostItems(bool printCliche);
  bool doPrintPostCliche(bool printCliche);
  DocumentPrinter& documentPrinter() { return *documentPrinter_; }
  void setDocumentPrinter(std::unique_ptr<DocumentPrinter> printer) { documentPrinter_ = std::move(printer); }

  // The journal of closed documents.
  void writeLastFiscalDocumentToJournal(bool takeClosedShift);
  void writeLastFiscalDocumentToJournalIgnoreError(bool takeClosedShift);
  void saveLastDocumentInJournalIfNeeded(bool takeClosedShift);
  // The register's journal image of its last document ("R1", "R2"..., "R3").
  Utils::CmdBuf readLastDocumentImage();
  using JournalFactory = std::function<std::unique_ptr<Journal::IJournal>(const Settings&)>;
  void setJournalFactory(JournalFactory factory) { journalFactory_ = std::move(factory); }

  // Record lists: each list is read whole when it begins and kept under
  // its records id until it ends; a call naming no id means the list last
  // begun.
  void beginReadRecords(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void readNextRecord(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void endReadRecords(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  // The register's own journal: the last fiscal document as one TLV
  // document, and a journal document by number or GUID.
  void getLastDocumentJournal(const Utils::Properties& in, Utils::Properties& out,
                              const Utils::Properties& user) override;
  void findDocumentInJournal(const Utils::Properties& in, Utils::Properties& out,
                             const Utils::Properties& user) override;

  // Restarts the register and waits until it answers again.
  void doRebootWithWait();
  // Receipts, shifts and cash: the main road of a point-of-sale program.
  // The driver keeps no shift state: it asks the register before each
  // receipt or cash document and opens a closed shift on the way.
  void openShift(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void cashIncome(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void cashOutcome(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void openReceipt(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void cancelReceipt(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void registration(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void closeReceipt(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void checkDocumentClosed(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void receiptTotal(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void receiptTax(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void payment(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  // How a shift is opened; the callers fill what they have.
  struct ShiftOpening {
    bool preItems = false;
    bool postItems = false;
    bool electronic = false;
    std::optional<Status> status;
    std::wstring* reportText = nullptr;
    // The caller's input: additional attribute and data, fiscal tags.
    const Utils::Properties* in = nullptr;
    Utils::Properties* out = nullptr;
    // Opened on the way to a receipt, which the handle's record follows.
    bool forReceipt = false;
  };
  void doOpenShift(const ShiftOpening& opening);
  // One item to the register now; a merged item sends its code empty.
  void immediatelyRegistration(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user,
                               bool mergedItem);
  void doTotal(const Utils::Number& sum);
  void doPayment(const Utils::Number& sum, int paymentType);
  // The estimate of the open receipt's size in the fiscal storage.
  Quen50ReceiptCalculator& receiptCalculator() { return receiptCalculator_; }
  void doTax(int taxType, const Utils::Number& sum);
  // "13": the open receipt's sum and what is still to pay.
  struct ReceiptSums {
    Utils::Number total;
    Utils::Number remaining;
  };
  ReceiptSums doGetReceiptSums();
  bool isCorrectionReceiptOpened() const;
  static void checkSum(const Utils::Number& sum);
  static void checkTaxSum(const Utils::Number& sum);
  static void checkExciseSum(const Utils::Number& sum);
  static void checkQuantity(const Utils::Number& quantity);
  // Merging of equal items on paper: the print-only copies held back until
  // the first payment, total or close registers them, merged.
  bool isMergingOn() const;
  void putReceiptItemToBuffer(const Utils::Properties& in, const Utils::Properties& user);
  void registrationItemsFromBuffer();
  ReceiptItems& receiptItems() { return receiptItems_; }
  // Whether equal items can be merged on the register's printed receipt;
  // the check switches merging off with a warning when they cannot.
  bool validateMergePositionsSupport(std::wstring& reason, bool collectAll) override;
  void checkMergePositionsSupport() override;
  // "24" with "1": a development firmware; any driver error gives false.
  bool isDebugFirmware();
  // Steps that belong to the clock and the key renewal.
  void syncTimeOnOpenShift();
  // Renews the storage's marking-check keys when they are due and prints
  // the outcome; a failed renewal is printed and logged, not raised. Gives
  // the renewal's description of a refusal, if any.
  std::wstring doReportUpdateFnmKeys();
  // Renewal of the storage's marking-check keys: by the register, or by
  // the driver through the keys server (the address from the register's
  // server settings, or from the storage).
  void updateFnmKeys(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void updateFnmKeys(bool useStorageAddress, std::wstring* description);
  void updateFnmKeysIfNeeded();
  void setFnmKeysTimings(const FnmKeysRenewalTimings& timings) { fnmKeysTimings_ = timings; }
  // Marking-code checks, through the validation engine that start-up
  // chooses (reinitMarkingProc, again after writes of settings 1000 and
  // 1001). Until there is one, the operations fail with 11, except that
  // clearing still empties the table of checked codes.
  void parseMarkingCode(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void beginMarkingCodeValidation(const Utils::Properties& in, Utils::Properties& out,
                                  const Utils::Properties& user) override;
  void cancelMarkingCodeValidation(const Utils::Properties& in, Utils::Properties& out,
                                   const Utils::Properties& user) override;
  void getMarkingCodeValidationStatus(const Utils::Properties& in, Utils::Properties& out,
                                      const Utils::Properties& user) override;
  void acceptMarkingCode(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void declineMarkingCode(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void checkMarkingCodeValidationsReady(const Utils::Properties& in, Utils::Properties& out,
                                        const Utils::Properties& user) override;
  void clearMarkingCodeValidationResult(const Utils::Properties& in, Utils::Properties& out,
                                        const Utils::Properties& user) override;
  void pingMarkingServer(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  void getMarkingServerStatus(const Utils::Properties& in, Utils::Properties& out,
                              const Utils::Properties& user) override;
  // Replaces the engine; a failure keeps the old one and reaches the caller.
  void reinitMarkingProc();
  // Start-up's form: a storage that cannot check codes (413, 166) leaves a
  // line in the log, and the driver-side engine without a server when the
  // settings ask for one; start-up goes on.
  void initMarkingEngine();
  IMarkingImpl* markingImpl() { return markingImpl_.get(); }
  // For the documents: true and nothing to end while there is no engine.
  bool checkMarkingValidationsReady() const;
  void endMarkingValidations();

 private:
  struct KeysServerAddress {
    std::wstring host;
    uint16_t port = 0;
  };
  // Why and how a renewal is due, for the report's lines.
  struct KeysRenewalDue {
    bool useStorageAddress = false;
    bool urgent = false;
    bool byAge = false;
    std::optional<std::time_t> lastRenewal;
    int days = 0;
  };
  KeysServerAddress keysServerAddress(bool useStorageAddress);
  bool handOverKeysAnswer(const Utils::CmdBuf& answer, std::wstring* description);
  void reportRegisterRenewal(int resultCode, Utils::Properties& out);
  std::optional<std::time_t> lastKeysRenewal();
  void printKeysLine(const std::wstring& line, int alignment);
  void printKeysReport(const std::vector<std::wstring>& lines);
  std::wstring renewKeysWithReport(const KeysRenewalDue& due);

  // Device settings by number.
  int groupFlags(int family, uint8_t code1, uint8_t readCode2, bool write) const;
  void checkFnInterfaceSetting(int number) const;
  void writeSettingValue(int number, const Utils::Property& value);
  void afterSystemGroupWrite(int number, uint32_t unmapped);
  std::unique_ptr<Utils::Property> readScriptSetting(int number);
  void writeScriptSetting(int number, const Utils::Property& value);
  void saveDriverSettingsOrFail();

  IMarkingImpl& markingEngine();
  // Receipts, shifts and cash.
  void loginCashierIfGiven(const Utils::Properties& in);
  void doCashDocument(const Utils::Properties& in, Utils::Properties& out, uint16_t direction);
  // The register's count of cash ins or outs (the kind CashIn or CashOut).
  uint32_t cashDocumentCount(DocumentKind kind);
  // Whether the register counted the cash document the record answers for.
  bool cashDocumentCounted(const DocumentMemo& kept);
  // Returns when the storage holds the document whose closing failed;
  // otherwise cancels it and passes the error on.
  void requireStoredOrCancel(const Utils::Exception& error);
  int receiptTaxationSystem(const Utils::Properties& in);
  void writeReceiptOpeningTags(const Utils::Properties& in, Utils::Properties& out);
  void payRemainder(int paymentType);
  void openDrawerAfterReceipt();
  void clearMarkingAfterClose();
  void countReceiptInCache(bool electronic);
  void flushMergedItemsIfNeeded();
  void writeItemUserTags(bool departmentGiven, uint32_t department, const Utils::Property* discount, uint32_t form);
  void requireMarkingCodeUnderCheck();
  void writeSalesNoticeTag(int tag, const Utils::CmdBuf& value);

  Utils::CmdBuf processTranslatedError(const Utils::Exception& error, Transport* transport,
                                       const Utils::CmdBuf& command, int timeout, int flags);
  Utils::CmdBuf processErrorFromStatus(int code, Transport* transport, const Utils::CmdBuf& command, int timeout,
                                       int flags);
  Utils::Exception errorFromStatus(const Utils::CmdBuf& command, int flags);
  Utils::CmdBuf repairClock(const Utils::Exception& error, Transport* transport, const Utils::CmdBuf& command,
                            int timeout, int flags);
  Utils::CmdBuf repairOperator(Transport* transport, const Utils::CmdBuf& command, int timeout, int flags);
  // A text setting of the driver's settings file; empty when absent.
  std::wstring driverTextSetting(int number);

  void learnChannels();
  // Start-up steps.
  void startLink(Ports::AbstractPort* port, const KKTParameter* parameters, const unsigned char* guiPattern);
  int identifyAutomaticModel();
  // Answers how many fields the "22" answer had.
  size_t readFirmwareDescription(int openedModel);
  void readSettingsScriptVersion();
  void learnMiniPosPacketSize();
  void startRelayIfCarried();
  void startListeners();
  void fillAssistantCache(bool versionTextsRead);
  void stopDeviceLogger();
  void reconnectAfterInit();
  // Firmware loading and restarts.
  void loadThroughBootLoader(const std::vector<uint8_t>& image);
  void loadThroughSystemChannel(const std::vector<uint8_t>& image, int imageType);
  void loadImageBlocks(uint8_t code2, const std::vector<uint8_t>& image, bool withTotal);
  void waitForBuiltInPrinterAfterLoad();
  // The model the register names in "22" (0 for a code nobody knows).
  int probeModel();
  void reconnectAfterReboot();
  // Reopens the link and asks "22" until an answer or the end of the
  // window, with a pause after each failure; the model found, 0 for none.
  int waitForRegister(uint32_t windowMs, int retryPauseMs);
  void flashPackage(const std::wstring& path, bool waitForReboot, int timeoutSeconds);
  void waitAfterPackageImage(int timeoutSeconds);
  bool isSerialLink() const;
  // Start-up's last step: a new worker, stopped, replacing any earlier one;
  // started only when the update server is configured.
  void makeUpdaterWorker();
  void stopUpdaterWorker();
  std::wstring reconnectAfterOnlineUpdate();
  // The repair rule's and the routine rule's time of the last fiscal
  // operation, in seconds on the device clock's scale.
  int64_t lastFiscalOperationTime(bool keepSeconds, bool* readIt);
  // Finds or makes the transport of a channel under the map's guard.
  template <class Make>
  Quen50AppTransport* transportFor(int channelNumber, Make&& make);
  void readInitialDocumentState();
  // Cancels the document whose closing failed; what the caller reports is
  // the closing's error, not the cancel's.
  void cancelFailedDocument();
  // A new connection to the register the handle worked with before takes
  // up the record of its last document; another register starts afresh.
  void takeUpDocumentMemo();
  // The link went down: a receipt of the driver's is now left open, and
  // the error of code `code` says when the last receipt may be stored.
  Utils::Exception linkLossError(int code);
  // Cancels the receipt a lost link left open (`status` shows what is
  // open); true when it did.
  bool cancelReceiptLeftOpen(const Status& status);
  // After a lost link: settles the cash document or X report of the record
  // that the register still holds open. One whose script answered is
  // closed (its "b2" never reached the register); any other is cancelled,
  // and so is one whose close the register refuses (that refusal is then
  // thrown). True when the register holds the document closed. While the
  // register cannot be asked, the record keeps the document for the next
  // attempt.
  bool closeOrCancelServiceDocumentLeftOpen();
  // The script or the close of a cash document or an X report failed with
  // the lost link `error`: closes or cancels what the register still holds
  // and returns when the register holds the document closed (a cash
  // document counted); otherwise throws the register's refusal of the
  // close, or `error`.
  void requireServiceDocumentClosedAfterLinkLoss(const Utils::Exception& error);
  // The register's closing part of the cliché; a failure is only warned.
  bool printClosingPart();
  // The storage's status block, or nothing when the journal is off or the
  // storage cannot be read.
  std::optional<Utils::CmdBuf> journalStatusBlock();
  std::unique_ptr<Journal::IJournal> makeJournal();
  void runFiscalReport(int reportType, const Utils::Properties& in, Utils::Properties& out);
  // The document's additional attribute and data as the two tags given.
  void writeDocumentAttributes(const Utils::Properties& in, int attributeTag, int dataTag);
  void reprintJournalDocuments(const Utils::Properties& in, int reportType);
  void writeRegistrationTags(const Utils::Properties& in, Utils::Properties& out, uint32_t type,
                             const std::string& versionField);
  Utils::CmdBuf readUserDataWithScript(uint16_t id);

  std::unique_ptr<Quen50LowTransport> link_;
  std::map<int, std::unique_ptr<Quen50AppTransport>> transports_;
  // Two threads naming a new channel at once get one transport.
  std::unique_ptr<Utils::Threading::Mutex> transportsMutex_{Utils::Threading::Mutex::create()};
  // Transports a repeated start-up dropped: another thread's exchange may
  // still run on one, so they live as long as the device object.
  std::vector<std::unique_ptr<Quen50AppTransport>> droppedTransports_;
  int realModel_ = 0;
  FwConfig fwConfig_;
  std::wstring settingsScriptVersion_;
  std::unique_ptr<Quen50FwVersionInfo> fwVersionInfo_{std::make_unique<Quen50FwVersionInfo>(this)};
  StartupTimings startupTimings_;
  int model_ = 0;
  bool taskStatusSupported_ = false;
  int fiscalPacketSize_ = kDefaultPacketSize;
  int systemPacketSize_ = kDefaultPacketSize;
  int miniPosPacketSize_ = kDefaultPacketSize;
  std::unique_ptr<Quen50Logger> logger_;
  std::unique_ptr<PrinterCallback> printerCallback_;
  const KKTParameter* parameters_ = nullptr;
  const unsigned char* guiPattern_ = nullptr;
  std::wstring serialNumber_;
  std::unique_ptr<Utils::Threading::Mutex> queryMutex_{Utils::Threading::Mutex::create()};
  std::atomic<long> updaterThreadId_{0};
  ReceiptState receiptState_;
  // The storage's last document number before the current document, of
  // whatever kind; 0 without a storage. The print-result check compares with it.
  DocumentMemo ownDocumentMemo_;  // used without a handle
  Quen50ReceiptCalculator receiptCalculator_{this};
  ReceiptItems receiptItems_;
  // The generation number of the firmware configuration; 0 until start-up
  // reads it, as for a firmware without one.
  int firmwareGeneration_ = 0;
  UtcOffsetSource utcOffsetSource_ = nullptr;
  Cashier cashier_;
  // The repair marks every exchange of the running repair step carries.
  int repairMarks_ = 0;
  QueryCache queryCache_;
  DriverSettingsFile driverSettings_{
      SerialNumberSource{[this] { return serialNumber_; }, [this] { doGetDeviceInfo(); }}};
  DocumentItemQueues itemQueues_;
  std::vector<std::wstring> additionalHeaderLines_;
  std::vector<std::wstring> additionalFooterLines_;
  // The default font and each font's geometry, asked once between two
  // resets of the cached attributes; guarded by the query mutex.
  int defaultFont_ = -1;
  std::map<int, PaperInfo> paperInfo_;
  std::string gpioFolder_ = "/sys/class/gpio/cash_box";
  Sleep sleep_ = nullptr;
  std::map<int, std::wstring> pendingClicheLines_;
  std::unique_ptr<Quen50NonFiscalEmulator> nonFiscalEmulator_{std::make_unique<Quen50NonFiscalEmulator>(this)};
  UniversalCountersData universalCountersCache_;
  // Settings model.
  PatternParameters patternParameters_;
  std::map<int, const KKTParameter*> parameterMap_;
  std::vector<PatternDescriptor> patternDescriptors_;
  std::vector<unsigned char> mergedGuiPattern_;
  std::unique_ptr<DocumentPrinter> documentPrinter_{std::make_unique<Quen50DocumentPrinter>(*this)};
  JournalFactory journalFactory_{[](const Settings& settings) { return Journal::IJournal::get(settings); }};
  std::unique_ptr<IMarkingImpl> markingImpl_;
  // Items without a payment object leave its field out until the register
  // refuses that once.
  bool omitPaymentObject_ = true;
  // The open record lists by records id.
  std::map<std::wstring, std::unique_ptr<AbstractReport>> recordLists_;
  std::wstring lastRecordsId_;
  // Device settings by number.
  int deviceTypeNumber_ = 0;
  std::wstring firmwareVersionText_;
  std::unique_ptr<NetworkRelay> networkRelay_;
  FnmKeysRenewalTimings fnmKeysTimings_;
  std::function<std::unique_ptr<NetworkRelay>()> networkRelayFactory_;
  FirmwareTimings firmwareTimings_;
  // Last: its thread calls into this object, so it goes first.
  std::unique_ptr<UpdaterWorker> updaterWorker_;
};

}  // namespace Plix10::FiscalPrinter::Quen
