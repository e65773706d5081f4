// The fiscal storage's own commands, passed through the register: code byte
// '4', the storage's command byte, and the command's data as one field.
#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kFnCommandInvalidFormat = 26;

// The storage's answers to these carry key material (the key renewal's
// request and the keys server's answer among them), and its marking
// commands carry the codes and the marking server's requests and answers;
// they stay out of the byte dumps and the command log.
int flagsOf(uint8_t fnCommand) {
  switch (fnCommand) {
    case 0x46:
    case 0x47:
    case 0xD0:
    case 0xD1:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB5:
    case 0xB6:
      return ExchangeFlag::kSensitive;
    default:
      return 0;
  }
}

}  // namespace

Utils::CmdBuf Quen50FiscalPrinter::runFNCommand(uint8_t fnCommand, const Utils::CmdBuf& data, int timeout) {
  const Fields answer = queryFiscal(kStoragePassThrough, fnCommand, {data}, timeout, flagsOf(fnCommand));
  return answer.empty() ? Utils::CmdBuf() : answer[0];
}

void Quen50FiscalPrinter::runFnCommand(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const Utils::CmdBuf command = requiredParam(in, LIBPLIX_PARAM_COMMAND_BUFFER).asArray();
  const Utils::Property* timeoutParam = lastParam(in, LIBPLIX_PARAM_TIMEOUT_ENQ);
  const Utils::Property* noAnswerParam = lastParam(in, LIBPLIX_PARAM_NO_NEED_ANSWER);
  const int timeout = timeoutParam ? static_cast<int>(timeoutParam->asInteger()) : -1;
  const bool noAnswer = noAnswerParam && noAnswerParam->asBool();
  // An empty buffer names no storage command, as an empty raw command does.
  if (command.size() == 0) throw Utils::Exception(kFnCommandInvalidFormat, L"");
  const uint8_t fnCommand = command[0];
  const Utils::CmdBuf data = command.mid(1, command.size() - 1);
  int flags = flagsOf(fnCommand);
  if (noAnswer) flags |= ExchangeFlag::kNoAnswer;
  const Fields answer = queryFiscal(kStoragePassThrough, fnCommand, {data}, timeout, flags);
  out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_ANSWER_BUFFER,
                                                    answer.empty() ? Utils::CmdBuf() : answer[0]));
}

}  // namespace Plix10::FiscalPrinter::Quen
