// What the local assistant program writes into the link: the bytes are cut
// into two reads at a point the first byte chooses, collected by the request
// framing, and every whole request is carried out on a handle. Besides
// crashes it checks the promises of the answer: empty, the bare "null", or a
// JSON object with a result code from the table.
#include <cstdint>
#include <string>

#include <json/json.h>

#include "driver/background/assistant_requests.h"
#include "driver/background/request_framing.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/params/json_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/shared_handle.h"

namespace {

using Plix10::FiscalPrinter::FiscalPrinterHandle;
using Plix10::FiscalPrinter::Assistant::AssistantRequests;
using Plix10::FiscalPrinter::Assistant::RequestFraming;

void checkAnswer(const std::string& answer) {
  if (answer.empty() || answer == "null\n") return;
  Json::Value parsed;
  if (!Plix10::Utils::JsonUtils::parseJson(answer, parsed) || !parsed.isObject())
    Plix10::Fuzz::fail("an answer is a JSON object");
  const Json::Value& code = parsed["Result"];
  if (!code.isInt() || code.asInt() < 0 || code.asInt() > 10) Plix10::Fuzz::fail("an answer has a result code");
  if (!parsed["ResultDescription"].isString()) Plix10::Fuzz::fail("an answer has a result text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const libplix_handle handle = Plix10::Fuzz::SharedHandle::get();
  if (handle == nullptr || size == 0) return 0;
  std::atomic<uint32_t> lastPing{0};
  AssistantRequests requests(*static_cast<FiscalPrinterHandle*>(handle), lastPing);
  RequestFraming framing;
  const size_t cut = 1 + data[0] % size;
  const uint8_t* reads[2] = {data + 1, data + cut};
  const size_t sizes[2] = {cut - 1, size - cut};
  for (int i = 0; i < 2; ++i) {
    if (sizes[i] == 0 || !framing.isDataReady(reads[i], sizes[i])) continue;
    checkAnswer(requests.processRequest(framing.take()));
  }
  if (framing.received().size() > RequestFraming::kMaxRequestBytes) Plix10::Fuzz::fail("the buffer is bounded");
  return 0;
}
