// The interface of every channel transport of the protocol-5 device, the
// exchange flags they act on, and the guard that holds the link's I/O mutex
// for a whole exchange.
#pragma once

#include "driver/protocol5/link/transport.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50LowTransport;

// Exchange flags: one integer passed through the exchange.
namespace ExchangeFlag {
inline constexpr int kAnyResult = 0x01;
inline constexpr int kNoAnswer = 0x02;
inline constexpr int kRepeatRequest = 0x10;
inline constexpr int kIgnoreDeviceErrors = 0x20;
inline constexpr int kNoClockSync = 0x40;
inline constexpr int kResetIdsAfter = 0x100;
// The command carries secrets or personal data: logs show only its code
// characters and field lengths, and no packet or frame dump is written.
inline constexpr int kSensitive = 0x1000;
// Marks of the error repair, read only by processError and never sent to the
// transport: each repair runs at most once per exchange, and the commands a
// repair sends itself start no repair of the same kind.
inline constexpr int kNoOperatorRepair = 0x10000;
inline constexpr int kNoClockRepair = 0x20000;
// A refusal met while the status is read for another refusal: do not read
// the status again.
inline constexpr int kNoStatusRead = 0x40000;
inline constexpr int kRepairMarks = kNoOperatorRepair | kNoClockRepair | kNoStatusRead;
}  // namespace ExchangeFlag

class Quen50AppTransport : public Transport {
 public:
  virtual void transportLock() = 0;
  virtual void transportUnlock() = 0;
};

class Quen50TransportLocker {
 public:
  explicit Quen50TransportLocker(Quen50AppTransport* transport) : transport_(transport) { transport_->transportLock(); }
  virtual ~Quen50TransportLocker() { transport_->transportUnlock(); }
  Quen50TransportLocker(const Quen50TransportLocker&) = delete;
  Quen50TransportLocker& operator=(const Quen50TransportLocker&) = delete;

 private:
  Quen50AppTransport* transport_;
};

// The decimal ASCII digits of a channel number, most significant first;
// none for 0 or less.
Bytes channelDigits(int channel);

}  // namespace Plix10::FiscalPrinter::Quen
