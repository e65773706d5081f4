/*
 * Turns a result code into its English text and writes both into an answer.
 */
#include "driver/background/assistant_result.h"

namespace Plix10::FiscalPrinter::Assistant {

const char* resultText(int code) {
  // Indexed by ResultCode, so the order must follow the enum: kUnknownState, 9, picks the tenth
  // text. A code added after kQrAccepted must also raise the bound below.
  static constexpr const char* kTexts[] = {
      "Ok",
      "ECR is not available",
      "Session is opened",
      "Receipt is opened",
      "Driver is already unlocked",
      "The field \"MethodCalls\" is incorrect, available values are {\"deny\", \"wait\"}",
      "Unknown method",
      "JSON parsing error",
      "Internal assistant error",
      "Unknown state",
      "Qr code print command is accepted",
  };
  return code >= 0 && code <= kQrAccepted ? kTexts[code] : "Unknown error code";
}

void setResultCode(Json::Value& answer, int code) {
  answer["Result"] = code;
  answer["ResultDescription"] = resultText(code);
}

}  // namespace Plix10::FiscalPrinter::Assistant
