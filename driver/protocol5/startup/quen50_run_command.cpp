// Raw commands: any two code bytes and fields on one of the three
// application channels, the device's result code handed back instead of
// raised when the caller asks for it.
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr int kNotSupported = 11;
constexpr int kFiscalChannelNumber = 0xC3;
constexpr int kSystemChannelNumber = 0xC5;
constexpr int kMiniPosChannelNumber = 0xC9;
}  // namespace

Fields Quen50FiscalPrinter::doRunCommand(int channelNumber, uint8_t code1, uint8_t code2, const Fields& fields,
                                         int& lastError, int timeout, bool noAnswer, bool keepErrors) {
  Quen50AppTransport* transport = nullptr;
  switch (channelNumber) {
    case kFiscalChannelNumber:
      transport = fiscal();
      break;
    case kSystemChannelNumber:
      transport = system();
      break;
    case kMiniPosChannelNumber:
      transport = minipos();
      break;
    default:
      throw Utils::Exception(kNotSupported, L"");
  }
  int flags = 0;
  if (noAnswer) flags |= ExchangeFlag::kNoAnswer;
  if (keepErrors) flags |= ExchangeFlag::kAnyResult;
  Fields answer = doQueryCommon(transport, code1, code2, fields, timeout, flags, false);
  lastError = transport->lastError();
  return answer;
}

}  // namespace Plix10::FiscalPrinter::Quen
