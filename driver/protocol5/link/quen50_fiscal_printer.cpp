#include "driver/protocol5/link/quen50_fiscal_printer.h"

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_channels.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/marking/marking_impl.h"
#include "driver/protocol5/startup/updater_worker.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

Quen50FiscalPrinter::Quen50FiscalPrinter(void* handle, const Settings& settings, const MarkingTable& markingTable)
    : StubFiscalPrinter(handle, settings), link_(std::make_unique<Quen50LowTransport>(this)) {
  setMarkingTable(markingTable);
  // A restarted register has forgotten the codes it checked; so does the
  // driver. The link calls this on the thread of the running exchange.
  link_->setRebootHook([this] { ownMarkingTable().clear(); });
}

Quen50FiscalPrinter::~Quen50FiscalPrinter() {
  // The updater's rounds talk to the register through this object.
  updaterWorker_.reset();
  // The engine's threads hand answers to the storage through the link.
  markingImpl_.reset();
  // The relay's threads send through the link.
  dropNetworkRelay();
  // The listeners go before the link that calls them.
  if (link_) {
    link_->deactivate(false);
    link_->setSystemCallback(PrinterCallback::SYSTEM_ID, nullptr);
    link_->setSystemCallback(0xF5, nullptr);
  }
  printerCallback_.reset();
  logger_.reset();
  transports_.clear();
  droppedTransports_.clear();
  link_.reset();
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

template <class Make>
Quen50AppTransport* Quen50FiscalPrinter::transportFor(int channelNumber, Make&& make) {
  Utils::Threading::ScopedMutex guard(transportsMutex_);
  auto& entry = transports_[channelNumber];
  if (!entry) entry = make();
  return entry.get();
}

Quen50TrAppTransport* Quen50FiscalPrinter::trApp() {
  return static_cast<Quen50TrAppTransport*>(transportFor(
      Quen50TrAppTransport::SYSTEM_ID, [this] { return std::make_unique<Quen50TrAppTransport>(link_.get()); }));
}

// The channel transports learn at construction whether the register reports
// its tasks and how large a packet it takes, so they are made after the
// link's start has learnt both.
Quen50AppTransport* Quen50FiscalPrinter::fiscal() {
  return transportFor(Quen50FiscalTransport::SYSTEM_ID, [this] {
    return std::make_unique<Quen50FiscalTransport>(link_.get(), trApp(), settings(), taskStatusSupported_,
                                                   fiscalPacketSize_);
  });
}

Quen50AppTransport* Quen50FiscalPrinter::system() {
  return transportFor(Quen50SystemTransport::SYSTEM_ID, [this] {
    return std::make_unique<Quen50SystemTransport>(link_.get(), trApp(), settings(), taskStatusSupported_,
                                                   systemPacketSize_);
  });
}

Quen50AppTransport* Quen50FiscalPrinter::minipos() {
  return transportFor(Quen50MiniPosTransport::SYSTEM_ID, [this] {
    return std::make_unique<Quen50MiniPosTransport>(link_.get(), trApp(), settings(), taskStatusSupported_,
                                                    miniPosPacketSize_);
  });
}

Quen50AppTransport* Quen50FiscalPrinter::boot() {
  return transportFor(Quen50BootTransport::SYSTEM_ID,
                      [this] { return std::make_unique<Quen50BootTransport>(link_.get()); });
}

Quen50AppTransport* Quen50FiscalPrinter::channel(int channelNumber) {
  switch (channelNumber) {
    case Quen50FiscalTransport::SYSTEM_ID:
      return fiscal();
    case Quen50SystemTransport::SYSTEM_ID:
      return system();
    case Quen50MiniPosTransport::SYSTEM_ID:
      return minipos();
    case Quen50BootTransport::SYSTEM_ID:
      return boot();
    case Quen50TrAppTransport::SYSTEM_ID:
      return trApp();
    default:
      break;
  }
  return transportFor(channelNumber, [this, channelNumber] {
    return std::make_unique<Quen50SimpleTransport>(link_.get(), channelNumber, settings());
  });
}

void Quen50FiscalPrinter::setPrinterCallback(std::unique_ptr<PrinterCallback> callback) {
  link_->setSystemCallback(PrinterCallback::SYSTEM_ID, nullptr);
  printerCallback_ = std::move(callback);
}

}  // namespace Plix10::FiscalPrinter::Quen
