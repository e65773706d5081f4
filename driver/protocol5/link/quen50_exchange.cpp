// The command exchange of the protocol-5 device: encoding, the query mutex,
// the update lock-out and the translation of transport failures.
#include <optional>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/platform/os_utils.h"
#include "driver/protocol5/link/quen50_channels.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/link/transport_errors.h"

namespace Plix10::FiscalPrinter::Quen {

// The channel queries differ only in the transport they pass on. The accessor makes that transport
// on first use with the packet size known at that moment, so a call before start-up has learnt the
// size builds it with the default of 256.
Fields Quen50FiscalPrinter::queryFiscal(uint8_t code1, uint8_t code2, const Fields& fields, int timeout, int flags,
                                        bool hideValues) {
  return doQueryCommon(fiscal(), code1, code2, fields, timeout, flags, hideValues);
}

Fields Quen50FiscalPrinter::querySystem(uint8_t code1, uint8_t code2, const Fields& fields, int timeout, int flags,
                                        bool hideValues) {
  return doQueryCommon(system(), code1, code2, fields, timeout, flags, hideValues);
}

Fields Quen50FiscalPrinter::queryMiniPos(uint8_t code1, uint8_t code2, const Fields& fields, int timeout, int flags,
                                         bool hideValues) {
  return doQueryCommon(minipos(), code1, code2, fields, timeout, flags, hideValues);
}

Fields Quen50FiscalPrinter::queryTrApp(uint8_t code1, uint8_t code2, const Fields& fields, int timeout, int flags,
                                       bool hideValues) {
  return doQueryCommon(trApp(), code1, code2, fields, timeout, flags, hideValues);
}

Fields Quen50FiscalPrinter::doQueryCommon(Transport* transport, uint8_t code1, uint8_t code2, const Fields& fields,
                                          int timeout, int flags, bool hideValues) {
  const bool sensitive = (flags & ExchangeFlag::kSensitive) != 0;
  printCommand(false, code1, code2, fields, !hideValues, sensitive);
  const Utils::CmdBuf answer = query(transport, encodeCommand(code1, code2, fields), timeout, flags);
  // Leaves before the answer is logged, so such a command has an output line in the log and no
  // input line.
  if (flags & ExchangeFlag::kNoAnswer) return {};
  // The result code is success when it gets here; only the data is split.
  const uint32_t codeSize = transport->answerHasResultCode() ? 2 : 0;
  // The comparison protects the unsigned subtraction: an answer of just the result code, or an
  // empty one after an ignored refusal, gives no fields instead of a huge length.
  Fields answerFields =
      answer.size() > codeSize ? Quen::parseBuff(answer.constData() + codeSize, answer.size() - codeSize) : Fields();
  printCommand(true, code1, code2, answerFields, !hideValues, sensitive);
  return answerFields;
}

Utils::CmdBuf Quen50FiscalPrinter::query(Transport* transport, const Utils::CmdBuf& command, int timeout, int flags) {
  // Held until the repair in processError is over as well. The repair's own commands come through
  // here on the same thread, so the mutex must let its owner in again.
  Utils::Threading::ScopedMutex exchange(queryMutex_);
  // Read under the mutex, so a thread that had to wait is judged by the id in force when its turn
  // comes.
  const long updater = updaterThreadId_.load();
  if (updater != 0 && updater != Utils::OSUtils::getCurrentTID())
    throw Utils::Exception(LIBPLIX_ERROR_DENIED_DURING_UPDATE, L"");
  // Commands sent by a repair carry its marks.
  flags |= repairMarks_;
  // Takes the refusal code out of the handler. The other paths out of the try block return or
  // throw, so it holds a value when it is read at the end.
  std::optional<int> refusal;
  try {
    // The repair marks stay in flags for processError but are masked off for the transport.
    return Utils::CmdBuf(transport->query(command.buffer(), timeout, flags & ~ExchangeFlag::kRepairMarks));
  } catch (const ProtocolException& e) {
    refusal = e.errorCode();
  } catch (const NoAnswerException&) {
    // The three link failures drop the kept attributes; the handlers for a wrong receiver, version
    // or length leave them alone.
    resetCachedAttrubutes();
    throw linkLossError(LIBPLIX_ERROR_NO_CONNECTION);
  } catch (const ReopenPortException&) {
    resetCachedAttrubutes();
    throw linkLossError(LIBPLIX_ERROR_NO_CONNECTION);
  } catch (const ConnectionLostException&) {
    resetCachedAttrubutes();
    throw linkLossError(LIBPLIX_ERROR_CONNECTION_LOST);
  } catch (const InvalidReceiverException&) {
    throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  } catch (const InvalidVersionException&) {
    throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  } catch (const PacketOverflowException& e) {
    // The error thrown next has no description, so the sizes are told only in this line.
    Logger::instance().error("FiscalPrinter", L"%ls", Utils::Encodings::utf8_to_wstr(e.what()).c_str());
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_COMMAND_LENGTH, L"");
  }
  // Outside the handler: the repair may run whole exchanges of its own.
  return processError(*refusal, transport, command, timeout, flags);
}

}  // namespace Plix10::FiscalPrinter::Quen
