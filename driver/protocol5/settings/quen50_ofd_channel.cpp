// Pausing and resuming the network relay that carries the register's
// exchange with the fiscal-data operator, without closing the connection.
// Without a relay (the register reaches the operator itself) there is
// nothing to pause, and both succeed.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/ethernet_over_driver.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// This register has no channel the driver could carry.
constexpr int kModelWithoutRelay = 94;

}  // namespace

void Quen50FiscalPrinter::disableOfdChannel(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  if (model_ == kModelWithoutRelay) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  if (networkRelay_) networkRelay_->stop();
}

void Quen50FiscalPrinter::enableOfdChannel(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  if (model_ == kModelWithoutRelay) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  if (networkRelay_ && !networkRelay_->isStarted()) networkRelay_->start();
}

// The relay is the link's listener of its channel while it exists: it
// comes off the link before it stops, so that no frame reaches a relay on
// its way out. A relay that a closed connection stopped starts again when
// the device opens once more.
void Quen50FiscalPrinter::enableEthernetOverDriver(bool on) {
  if (!on) {
    dropNetworkRelay();
    return;
  }
  if (!networkRelay_) {
    networkRelay_ =
        networkRelayFactory_ ? networkRelayFactory_() : std::make_unique<EthernetOverDriver>(link_.get(), model_);
    if (!networkRelay_) return;
    if (auto* listener = dynamic_cast<ITransportDataCallback*>(networkRelay_.get()))
      link_->setSystemCallback(EthernetOverDriver::kChannel, listener);
  }
  if (!networkRelay_->isStarted()) networkRelay_->start();
}

void Quen50FiscalPrinter::dropNetworkRelay() {
  if (!networkRelay_) return;
  if (link_) link_->setSystemCallback(EthernetOverDriver::kChannel, nullptr);
  networkRelay_->stop();
  networkRelay_.reset();
}

}  // namespace Plix10::FiscalPrinter::Quen
