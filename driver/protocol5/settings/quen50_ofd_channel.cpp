// Pausing and resuming the network relay that carries the register's
// exchange with the fiscal-data operator, without closing the connection.
// Without a relay (the register reaches the operator itself) there is
// nothing to pause, and both succeed.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/ethernet_over_driver.h"

#include <memory>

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

void Quen50FiscalPrinter::enableEthernetOverDriver(bool on) {
  // The driver's own relay listens on the link's channel; one made by a
  // configured factory is only started and stopped.
  auto* own = dynamic_cast<EthernetOverDriver*>(networkRelay_.get());
  if (!on) {
    if (!networkRelay_) return;
    if (own && link_) link_->setSystemCallback(EthernetOverDriver::kChannel, nullptr);
    networkRelay_->stop();
    if (own) networkRelay_.reset();
    return;
  }
  if (!networkRelay_ && networkRelayFactory_) {
    networkRelay_ = networkRelayFactory_();
  } else if (!networkRelay_ && link_) {
    auto relay = std::make_unique<EthernetOverDriver>(link_.get(), model_);
    link_->setSystemCallback(EthernetOverDriver::kChannel, relay.get());
    networkRelay_ = std::move(relay);
  }
  if (networkRelay_ && !networkRelay_->isStarted()) networkRelay_->start();
}

}  // namespace Plix10::FiscalPrinter::Quen
