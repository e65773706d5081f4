// Reading a stored document by number. The extended command carries the
// fiscal-sign archive, the sums by payment and tax and the additional data,
// but not every storage knows it; the first read learns which command to
// use, and the choice holds until the cached attributes are forgotten.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_answer_reader.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr uint8_t kFnDocumentShort = 0x40;
constexpr uint8_t kFnDocumentLong = 0x50;

// A refusal of the register or its storage carries the device's result
// code; a lost link, a busy updater and the like carry none and say
// nothing about what the storage supports.
bool isDeviceRefusal(const Utils::Exception& error) { return error.extendedCode() != 0; }
}  // namespace

FnDocumentAnswer Quen50FiscalPrinter::doReadFnDocument(uint32_t number) {
  const Utils::CmdBuf request = FnAnswer::documentNumberBytes(number);
  const int choice = queryCache_.fnDocumentCommand.load();
  if (choice == kFnDocumentCommandShort) return {false, runFNCommand(kFnDocumentShort, request)};
  if (choice == kFnDocumentCommandLong) return {true, runFNCommand(kFnDocumentLong, request)};

  try {
    FnDocumentAnswer answer{true, runFNCommand(kFnDocumentLong, request)};
    queryCache_.fnDocumentCommand.store(kFnDocumentCommandLong);
    return answer;
  } catch (const Utils::Exception& error) {
    // Only the storage's own "no" settles the choice: after a lost answer
    // the next query asks again, so no later query loses the long form.
    if (!isDeviceRefusal(error)) throw;
    queryCache_.fnDocumentCommand.store(kFnDocumentCommandShort);
  }
  return {false, runFNCommand(kFnDocumentShort, request)};
}

}  // namespace Plix10::FiscalPrinter::Quen
