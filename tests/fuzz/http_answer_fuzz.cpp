// The head of the update server's answer: whatever arrives, the reader
// says complete, incomplete or broken, and a complete head lies inside the
// bytes that were read.
#include <cstdint>
#include <string_view>

#include "driver/protocol5/startup/http_answer.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Plix10::FiscalPrinter::Quen::HttpAnswerHead;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const HttpAnswerHead head = Plix10::FiscalPrinter::Quen::parseHttpAnswerHead(answer);
  if (head.state == HttpAnswerHead::State::Complete) {
    if (head.length == 0 || head.length > size) Plix10::Fuzz::fail("a complete head lies inside the answer");
    if (head.status < 0 || head.status > 999) Plix10::Fuzz::fail("a status has three digits");
    // Whatever follows the head does not change it.
    const HttpAnswerHead again = Plix10::FiscalPrinter::Quen::parseHttpAnswerHead(answer.substr(0, head.length));
    if (again.state != HttpAnswerHead::State::Complete || again.length != head.length) {
      Plix10::Fuzz::fail("the head alone reads the same");
    }
  }
  if (head.headerCount > Plix10::FiscalPrinter::Quen::kMaxHttpHeaders) Plix10::Fuzz::fail("at most 100 headers");
  return 0;
}
