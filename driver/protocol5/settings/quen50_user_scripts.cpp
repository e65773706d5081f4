// Scripts stored in the register, run by "Q2", and the values its built-in
// script "1002" keeps under 16-bit identifiers.
#include "driver/frame/param_tlv.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

const char kReadUserData[] = "1002";

// A register that answers without the value is at fault: error 5.
Utils::CmdBuf firstField(const Fields& answer) {
  requireFields(answer, 1);
  return answer[0];
}

}  // namespace

Fields Quen50FiscalPrinter::doRunUserScript(const std::string& scriptId, const Utils::CmdBuf& parameter, int timeout) {
  Fields fields{Utils::CmdBuf::fromString(scriptId)};
  if (parameter.size() > 0) fields.push_back(parameter);
  return queryFiscal('Q', '2', fields, timeout);
}

Utils::CmdBuf Quen50FiscalPrinter::readUserDataWithScript(uint16_t id) {
  return firstField(doRunUserScript(kReadUserData, ParamTLV(id, Utils::CmdBuf()).encode(), -1));
}

std::wstring Quen50FiscalPrinter::doReadUserStringWithScript(uint16_t id) {
  return readUserDataWithScript(id).asString(Utils::Encodings::Cp866);
}

Utils::Number Quen50FiscalPrinter::doReadUserNumberWithScript(uint16_t id) {
  return Utils::Number::fromString(readUserDataWithScript(id).asCString());
}

}  // namespace Plix10::FiscalPrinter::Quen
