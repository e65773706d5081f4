// The result codes of the assistant link and their English texts, as the
// assistant program reads them from every answer.
#pragma once

#include <json/value.h>

namespace Plix10::FiscalPrinter::Assistant {

enum ResultCode {
  kOk = 0,
  kEcrNotAvailable = 1,
  kSessionOpened = 2,
  kReceiptOpened = 3,
  kAlreadyUnlocked = 4,
  kBadMethodCalls = 5,
  kUnknownMethod = 6,
  kJsonError = 7,
  kInternalError = 8,
  kUnknownState = 9,
  kQrAccepted = 10,
};

const char* resultText(int code);  // "Unknown error code" outside 0..10
// Writes "Result" and "ResultDescription" into the answer.
void setResultCode(Json::Value& answer, int code);

}  // namespace Plix10::FiscalPrinter::Assistant
