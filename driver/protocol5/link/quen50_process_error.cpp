// What a command refused by the register becomes, and the two repairs the
// driver tries before it gives up: setting a failed clock and registering
// a cashier when none is. Each repair repeats the command at most once.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/status_error_rules.h"
#include "driver/protocol5/link/transport_errors.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// A mask for the fatal status word, which repairOperator tests to decide whether the clock is set
// before the login.
constexpr uint32_t kFatalClockBit = 0x02;
constexpr int kOperatorNameSetting = 182;
constexpr int kOperatorVatinSetting = 183;

// Adds marks to every exchange started while it lives.
class RepairMarksScope {
 public:
  // The whole old value is saved rather than the added bits, so a nested scope that adds a bit
  // already set does not clear it for the outer one. Scopes must end in reverse order of creation.
  RepairMarksScope(int& marks, int added) : marks_(marks), saved_(marks) { marks_ |= added; }
  ~RepairMarksScope() { marks_ = saved_; }
  RepairMarksScope(const RepairMarksScope&) = delete;
  RepairMarksScope& operator=(const RepairMarksScope&) = delete;

 private:
  int& marks_;
  int saved_;
};

// The size test separates a bare "A2", two bytes long, from one with data after the code: "A2"
// followed by "010126" is eight bytes and matches.
bool isSetClockWithFields(const Utils::CmdBuf& command) {
  return command.size() > 2 && command[0] == 'A' && command[1] == '2';
}

}  // namespace

// The code is turned into an exception first, and the exception's type picks the path. With
// kIgnoreDeviceErrors set, both paths return an empty answer before anything more is sent.
Utils::CmdBuf Quen50FiscalPrinter::processError(int code, Transport* transport, const Utils::CmdBuf& command,
                                                int timeout, int flags) {
  try {
    convertAndThrowError_50(code);
  } catch (const NeedReadExtraInfoException&) {
    if (flags & ExchangeFlag::kIgnoreDeviceErrors) return {};
    return processErrorFromStatus(code, transport, command, timeout, flags);
  } catch (const Utils::Exception& error) {
    if (flags & ExchangeFlag::kIgnoreDeviceErrors) return {};
    return processTranslatedError(error, transport, command, timeout, flags);
  }
  return {};
}

// The flags say which repairs were already used up. On the repeated command kNoOperatorRepair is
// set, so a second "no operator" refusal falls through to the final throw.
Utils::CmdBuf Quen50FiscalPrinter::processTranslatedError(const Utils::Exception& error, Transport* transport,
                                                          const Utils::CmdBuf& command, int timeout, int flags) {
  if (error.code() == LIBPLIX_ERROR_NO_ACTIVE_OPERATOR && !(flags & ExchangeFlag::kNoOperatorRepair)) {
    return repairOperator(transport, command, timeout, flags);
  }
  if (error.code() == LIBPLIX_ERROR_RTC_FAULT) return repairClock(error, transport, command, timeout, flags);
  throw error;
}

// Only the clock can be repaired from here; a "no active operator" error found by the status read
// is thrown as it is.
Utils::CmdBuf Quen50FiscalPrinter::processErrorFromStatus(int, Transport* transport, const Utils::CmdBuf& command,
                                                          int timeout, int flags) {
  const Utils::Exception error = errorFromStatus(command, flags);
  if (error.code() == LIBPLIX_ERROR_RTC_FAULT) return repairClock(error, transport, command, timeout, flags);
  throw error;
}

Utils::Exception Quen50FiscalPrinter::errorFromStatus(const Utils::CmdBuf& command, int flags) {
  // The status read for this refusal was itself refused for its status.
  if (flags & ExchangeFlag::kNoStatusRead) return Utils::Exception(LIBPLIX_ERROR_INVALID_MODE, L"");
  Status status;
  try {
    // The marks must be in force before the status is read, since a refusal of that read comes
    // back through processError.
    RepairMarksScope marks(repairMarks_, ExchangeFlag::kRepairMarks);
    status = doGetStatusBytes();
  } catch (const Utils::Exception& failure) {
    // Returned, not thrown, so that the caller can still try the clock repair on a failed status
    // read.
    return failure;
  }
  // Fatal bits outrank the command and document rules: the document type is looked at only when
  // this gives 0.
  if (const int fatal = fatalStatusError(status.fatalStatus)) return Utils::Exception(fatal, L"");
  const uint8_t code1 = command.size() > 0 ? command[0] : 0;
  const uint8_t code2 = command.size() > 1 ? command[1] : 0;
  return Utils::Exception(commandStatusError(code1, code2, status.documentType), L"");
}

// When the clock cannot be set, the caller gets the refusal that started the repair.
Utils::CmdBuf Quen50FiscalPrinter::repairClock(const Utils::Exception& error, Transport* transport,
                                               const Utils::CmdBuf& command, int timeout, int flags) {
  if (flags & (ExchangeFlag::kNoClockRepair | ExchangeFlag::kNoClockSync)) throw error;
  // Otherwise a failed attempt to set the clock would be answered by another one.
  if (isSetClockWithFields(command)) throw error;
  {
    // The block ends before the command is repeated, so these marks cover syncTime alone and the
    // repeat may still have its operator repaired.
    RepairMarksScope marks(repairMarks_, ExchangeFlag::kNoOperatorRepair | ExchangeFlag::kNoClockRepair);
    if (!syncTime()) throw error;
  }
  return query(transport, command, timeout, flags | ExchangeFlag::kNoClockRepair);
}

Utils::CmdBuf Quen50FiscalPrinter::repairOperator(Transport* transport, const Utils::CmdBuf& command, int timeout,
                                                  int flags) {
  {
    // The login's own refusals are its errors, never a new repair.
    RepairMarksScope marks(repairMarks_, ExchangeFlag::kNoOperatorRepair | ExchangeFlag::kNoClockRepair);
    // The result of syncTime is not checked: the login goes ahead and reports its own refusal. If
    // the status read throws, no login is sent.
    if (doGetStatusBytes().fatalStatus & kFatalClockBit) syncTime();
    sendDriverVersion();
    doOperatorLogin(driverTextSetting(kOperatorNameSetting), driverTextSetting(kOperatorVatinSetting), false);
  }
  // The bit is added to the flags received, so a command that needs both repairs is sent three
  // times at most: first, after the login and after the clock.
  return query(transport, command, timeout, flags | ExchangeFlag::kNoOperatorRepair);
}

}  // namespace Plix10::FiscalPrinter::Quen
