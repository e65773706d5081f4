// A stored fiscal document as the storage answers it, decoded into outputs
// the way the document query does. Byte 0 of the input says which command
// answered (odd: the extended one), the rest is the block.
#include <cstdint>

#include "driver/protocol5/queries/fn_document_body.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter::Quen;
  if (size == 0) return 0;
  FnDocumentAnswer answer;
  answer.extended = (data[0] & 1) != 0;
  answer.block = Plix10::Utils::CmdBuf(data + 1, size - 1);
  const int ffd = (data[0] & 2) ? 120 : 110;
  const FnDocumentSource source{[ffd] { return ffd; }, [&answer](uint32_t) { return answer.block; }};
  Plix10::Utils::Properties out;
  FnAnswer::Output output(out);
  try {
    decodeFnDocument(answer, 7, source, output);
  } catch (const Plix10::Utils::Exception& error) {
    // A block shorter than what its type reads is the only way to fail.
    if (error.code() != 6) Plix10::Fuzz::fail("a damaged block fails with error 6");
  }
  for (const Plix10::Utils::Property* value : out) {
    if (!value->isPrintable() || value->isUser()) Plix10::Fuzz::fail("outputs are printable, not user values");
  }
  out.reset();
  return 0;
}
