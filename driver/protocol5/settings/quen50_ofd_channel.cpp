// Pausing and resuming the network relay that carries the register's
// exchange with the fiscal-data operator, without closing the connection.
// Without a relay (the register reaches the operator itself) there is
// nothing to pause, and both succeed.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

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
  if (!on) {
    if (networkRelay_) networkRelay_->stop();
    return;
  }
  if (!networkRelay_ && networkRelayFactory_) networkRelay_ = networkRelayFactory_();
  if (networkRelay_ && !networkRelay_->isStarted()) networkRelay_->start();
}

}  // namespace Plix10::FiscalPrinter::Quen
