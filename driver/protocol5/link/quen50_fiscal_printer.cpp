#include "driver/protocol5/link/quen50_fiscal_printer.h"

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_channels.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/marking/marking_impl.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
// The task-status question "is channel 194 (0xC2) there": any answer means
// the register reports the state of running commands.
const Bytes kTaskStatusProbe{0xA9, 0xAB, '1', '9', '4'};
// The register's own mark that a certification run is under way.
constexpr int kCertificationModeSetting = 20000;
}  // namespace

Quen50FiscalPrinter::Quen50FiscalPrinter(void* handle, const Settings& settings, const MarkingTable& markingTable)
    : StubFiscalPrinter(handle, settings), link_(std::make_unique<Quen50LowTransport>(this)) {
  setMarkingTable(markingTable);
  // A restarted register has forgotten the codes it checked; so does the
  // driver. The link calls this on the thread of the running exchange.
  link_->setRebootHook([this] { ownMarkingTable().clear(); });
}

Quen50FiscalPrinter::~Quen50FiscalPrinter() {
  // The engine's threads hand answers to the storage through the link.
  markingImpl_.reset();
  // The listeners go before the link that calls them.
  if (link_) {
    link_->deactivate(false);
    link_->setSystemCallback(PrinterCallback::SYSTEM_ID, nullptr);
    link_->setSystemCallback(0xF5, nullptr);
  }
  printerCallback_.reset();
  logger_.reset();
  transports_.clear();
  link_.reset();
}

void Quen50FiscalPrinter::init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
                               const unsigned char* guiPattern) {
  model_ = model;
  // A start without tables (firmware loading restarts so) keeps the model's.
  if (parameters) parameters_ = parameters;
  if (guiPattern) guiPattern_ = guiPattern;
  if (port != link_->port()) {
    // Stop the receive thread before the port under it changes.
    link_->deactivate(false);
    link_->setPort(port);
  }
  if (!link_->port()) throw Utils::Exception(1, L"");
  if (!link_->isOpened()) link_->port()->open();
  link_->activate();
  learnChannels();
  if (printerCallback_) {
    link_->setSystemCallback(PrinterCallback::SYSTEM_ID, printerCallback_.get());
    printerCallback_->start();
  }
  // The automatic model only learns which register answers; the detector
  // then starts this object again for the real one.
  if (model == kModelAuto) return;
  doGetPatternParameters();
  mergeParameters();
  readFirmwareGeneration();
  learnDefaultPaperInfo();
  // The checked marking codes belong to one register.
  ownMarkingTable().updateSerialNumber(doGetSerial());
  driverSettings_.loadJsonSettings();
  loadAdditionalLines();
  sendDriverVersion();
  readInitialDocumentState();
  // The certification firmware of these models tests the driver only when
  // told it runs in certification mode; a register that refuses is no
  // reason to fail the start.
  if ((model == 99 || model == 76) && handle() && isCertification())
    doWriteSettingValue(kCertificationModeSetting, Utils::BoolProperty(LIBPLIX_PARAM_SETTING_VALUE, true), true);
  initMarkingEngine();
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
  if (model_ == 82 || model_ == 84) miniPosPacketSize_ = getSubSystemMaxPacketSize(*trApp(), 0xC9, miniPosPacketSize_);
  const std::pair<int, int> sizes[] = {{0xC3, fiscalPacketSize_}, {0xC5, systemPacketSize_},
                                       {0xC9, miniPosPacketSize_}};
  for (const auto& [number, size] : sizes) {
    auto found = transports_.find(number);
    if (found != transports_.end()) static_cast<Quen50ChannelTransport*>(found->second.get())->updateMaxPacketSize(size);
  }
}

void Quen50FiscalPrinter::close() {
  if (logger_) logger_->stop();
  if (printerCallback_) printerCallback_->stop();
  link_->close();
}

bool Quen50FiscalPrinter::isOpened() const { return link_->isOpened(); }

int Quen50FiscalPrinter::getPortType() {
  if (!link_->port()) throw Utils::Exception(1, L"");
  return link_->port()->type();
}

int Quen50FiscalPrinter::getPortSubType() {
  if (!link_->port()) throw Utils::Exception(1, L"");
  return link_->port()->subtype();
}

Quen50TrAppTransport* Quen50FiscalPrinter::trApp() {
  auto& entry = transports_[Quen50TrAppTransport::SYSTEM_ID];
  if (!entry) entry = std::make_unique<Quen50TrAppTransport>(link_.get());
  return static_cast<Quen50TrAppTransport*>(entry.get());
}

Quen50AppTransport* Quen50FiscalPrinter::fiscal() {
  auto found = transports_.find(Quen50FiscalTransport::SYSTEM_ID);
  if (found != transports_.end()) return found->second.get();
  Quen50TrAppTransport* status = trApp();
  auto made = std::make_unique<Quen50FiscalTransport>(link_.get(), status, settings(), taskStatusSupported_,
                                                      fiscalPacketSize_);
  return (transports_[Quen50FiscalTransport::SYSTEM_ID] = std::move(made)).get();
}

Quen50AppTransport* Quen50FiscalPrinter::system() {
  auto found = transports_.find(Quen50SystemTransport::SYSTEM_ID);
  if (found != transports_.end()) return found->second.get();
  Quen50TrAppTransport* status = trApp();
  auto made = std::make_unique<Quen50SystemTransport>(link_.get(), status, settings(), taskStatusSupported_,
                                                      systemPacketSize_);
  return (transports_[Quen50SystemTransport::SYSTEM_ID] = std::move(made)).get();
}

Quen50AppTransport* Quen50FiscalPrinter::minipos() {
  auto found = transports_.find(Quen50MiniPosTransport::SYSTEM_ID);
  if (found != transports_.end()) return found->second.get();
  Quen50TrAppTransport* status = trApp();
  auto made = std::make_unique<Quen50MiniPosTransport>(link_.get(), status, settings(), taskStatusSupported_,
                                                       miniPosPacketSize_);
  return (transports_[Quen50MiniPosTransport::SYSTEM_ID] = std::move(made)).get();
}

Quen50AppTransport* Quen50FiscalPrinter::boot() {
  auto& entry = transports_[Quen50BootTransport::SYSTEM_ID];
  if (!entry) entry = std::make_unique<Quen50BootTransport>(link_.get());
  return entry.get();
}

Quen50AppTransport* Quen50FiscalPrinter::channel(int channelNumber) {
  switch (channelNumber) {
    case Quen50FiscalTransport::SYSTEM_ID: return fiscal();
    case Quen50SystemTransport::SYSTEM_ID: return system();
    case Quen50MiniPosTransport::SYSTEM_ID: return minipos();
    case Quen50BootTransport::SYSTEM_ID: return boot();
    case Quen50TrAppTransport::SYSTEM_ID: return trApp();
    default: break;
  }
  auto& entry = transports_[channelNumber];
  if (!entry) entry = std::make_unique<Quen50SimpleTransport>(link_.get(), channelNumber, settings());
  return entry.get();
}

void Quen50FiscalPrinter::setPrinterCallback(std::unique_ptr<PrinterCallback> callback) {
  link_->setSystemCallback(PrinterCallback::SYSTEM_ID, nullptr);
  printerCallback_ = std::move(callback);
}

}  // namespace Plix10::FiscalPrinter::Quen
