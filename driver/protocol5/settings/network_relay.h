// The device's slot for the network relay that carries the register's
// socket traffic (its exchange with the fiscal-data operator) over the
// link. The relay itself belongs to the network services; the settings and
// the OFD switch only start and stop it.
#pragma once

namespace Plix10::FiscalPrinter::Quen {

class NetworkRelay {
 public:
  virtual ~NetworkRelay() = default;
  // Resets the relay's state, tells the register so and starts carrying.
  virtual void start() = 0;
  // Stops carrying; the relay can be started again.
  virtual void stop() = 0;
  virtual bool isStarted() const = 0;
  // The relay still has to learn which record versions the register speaks.
  virtual bool isVersionCheckPending() const = 0;
};

}  // namespace Plix10::FiscalPrinter::Quen
