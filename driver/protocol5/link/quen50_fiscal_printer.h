// The protocol-5 device object. It owns the link to the register and one
// transport per logical channel, learns how large a packet each channel
// takes, and forwards close, isOpened and the port questions to the link.
// Its start-up attaches the detector's port and learns the channels; the
// device operations answer error 11 until the layers that carry them out
// join it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "driver/frame/stub_fiscal_printer.h"
#include "driver/protocol5/link/printer_callback.h"
#include "driver/protocol5/link/quen50_app_transport.h"
#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/protocol5/link/quen50_logger.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/utils/exception.h"
#include "driver/utils/number.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50TrAppTransport;

class Quen50FiscalPrinter : public StubFiscalPrinter {
 public:
  static constexpr int kDefaultPacketSize = 256;

  // No input or output happens here. The marking table is the one the
  // previous device object of the detector had.
  Quen50FiscalPrinter(void* handle, const Settings& settings, const MarkingTable& markingTable);
  ~Quen50FiscalPrinter() override;

  // Takes the port over (open, as the detector leaves it) and learns the
  // register's channels.
  void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
            const unsigned char* guiPattern) override;
  void close() override;
  bool isOpened() const override;
  int getPortType() override;
  int getPortSubType() override;

  void readModelFlags(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  // A register may hold an interrupted print; until the documents layer
  // can finish it, saying "nothing to do" would be untrue.
  void continuePrint(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  Utils::Encodings::Encoding getAttributesEncoding() const override { return Utils::Encodings::Cp866; }
  const unsigned char* getGuiParameters() const override { return guiPattern_; }
  const KKTParameter* getParameters() const override { return parameters_; }
  char* getGuiPatternQueries() const override { return nullptr; }
  void enableAutoCliche() override {}
  void disableAutoCliche() override {}
  std::wstring getSerialNumber() override { return serialNumber_; }
  int getDeviceModel() override { return model_; }
  Platform getDevicePlatform() override { return Platform50; }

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
  Fields doQueryCommon(Transport* transport, uint8_t code1, uint8_t code2, const Fields& fields, int timeout,
                       int flags, bool hideValues);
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
  void setUpdateTID(long threadId);
  // Announces the driver's version record on the system channel ("!a");
  // never fails.
  void sendDriverVersion();

  // Raw command operations. runFNCommand passes one fiscal-storage command
  // through the register and answers the storage's answer block (empty when
  // there is none); guidToArray reads the text of LIBPLIX_PARAM_GUID.
  void runFnCommand(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
  Utils::CmdBuf runFNCommand(uint8_t fnCommand, const Utils::CmdBuf& data, int timeout = -1);
  static Utils::CmdBuf guidToArray(const std::wstring& text);

  // User memory and device scripts: "Q2" runs a stored script and answers
  // its result fields; script "1002" reads a value kept under an id.
  Fields doRunUserScript(const std::string& scriptId, const Utils::CmdBuf& parameter, int timeout);
  std::wstring doReadUserStringWithScript(uint16_t id);
  Utils::Number doReadUserNumberWithScript(uint16_t id);

 private:
  Utils::CmdBuf processTranslatedError(const Utils::Exception& error, Transport* transport,
                                       const Utils::CmdBuf& command, int timeout, int flags);
  Utils::CmdBuf processErrorFromStatus(int code, Transport* transport, const Utils::CmdBuf& command, int timeout,
                                       int flags);

  void learnChannels();
  Utils::CmdBuf readUserDataWithScript(uint16_t id);

  std::unique_ptr<Quen50LowTransport> link_;
  std::map<int, std::unique_ptr<Quen50AppTransport>> transports_;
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
};

}  // namespace Plix10::FiscalPrinter::Quen
