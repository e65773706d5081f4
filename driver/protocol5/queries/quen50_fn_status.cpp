// The fiscal storage's state as the register passes it through ("4" and
// the storage's own command byte, no fields), and the FFD version in use.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/ffd_version.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr uint8_t kFnShiftStatus = 0x10;
constexpr uint8_t kFnStatus = 0x30;
constexpr uint8_t kFnSerial = 0x31;

// The storage's answer is the first field; an answer without one is empty.
Utils::CmdBuf firstField(const Fields& answer) { return answer.empty() ? Utils::CmdBuf() : answer[0]; }
}  // namespace

Utils::CmdBuf Quen50FiscalPrinter::doGetFNStatus() { return firstField(queryFiscal(kStoragePassThrough, kFnStatus)); }

Utils::CmdBuf Quen50FiscalPrinter::doGetFNShiftStatus() {
  return firstField(queryFiscal(kStoragePassThrough, kFnShiftStatus));
}

std::wstring Quen50FiscalPrinter::doGetFNSerial() {
  return firstField(queryFiscal(kStoragePassThrough, kFnSerial)).asString(Utils::Encodings::Cp866);
}

int Quen50FiscalPrinter::ffdVersion() {
  const int cached = queryCache_.ffdVersion.load();
  if (cached != kFfdUnknown) return cached;
  // With three codes the register names the highest it supports, the
  // storage's and, third, the one in use; older firmware names only that.
  const Fields answer = queryFiscal('3', '4');
  std::wstring code;
  if (answer.size() > 2) {
    code = textField(answer, 2);
  } else if (!answer.empty()) {
    code = textField(answer, 0);
  }
  const int version = ffdVersionFromCode(code);
  // An unknown code is not kept: the next use asks again.
  if (version != kFfdUnknown) queryCache_.ffdVersion.store(version);
  return version;
}

}  // namespace Plix10::FiscalPrinter::Quen
