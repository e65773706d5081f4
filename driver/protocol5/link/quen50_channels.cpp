#include "driver/protocol5/link/quen50_channels.h"

#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "driver/protocol5/link/register_numbers.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/hex_text.h"

namespace Plix10::FiscalPrinter::Quen {

int getSubSystemMaxPacketSize(Quen50TrAppTransport& trApp, int channel, int defaultSize) {
  Bytes request{0xA9, 0xA9};
  const Bytes digits = channelDigits(channel);
  request.insert(request.end(), digits.begin(), digits.end());
  try {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Bytes answer = trApp.query(request, trApp.link()->timings().packetSizeTimeout, 0);
      if (answer.empty()) continue;
      // ";", 0 or anything but a size that fits keeps the default instead
      // of a size that no packet, or every packet, would fit.
      const int size = packetSizeOfAnswer(answer);
      if (size > 0) return size;
      break;
    }
  } catch (const NoAnswerException&) {
    throw Utils::Exception(2, L"");
  } catch (const InvalidReceiverException&) {
    throw Utils::Exception(11, L"");
  }
  Logger::instance().info("FiscalPrinter",
                          L"Не удалось получить размер буфера 0x%02X, установлено значение по умолчанию %d", channel,
                          defaultSize);
  return defaultSize;
}

std::wstring commandLogLine(bool answer, int firstCode, int secondCode,
                            const std::vector<std::vector<unsigned char>>& fields, bool showFields, bool sensitive) {
  std::wstring text = answer ? L"input  < " : L"output > ";
  if (!answer) {
    // The code characters are single bytes of the register's code page.
    const std::string codes{static_cast<char>(firstCode), static_cast<char>(secondCode)};
    text += Utils::Encodings::to_wchar(codes, Utils::Encodings::Cp866);
  }
  for (const auto& field : fields) {
    if (sensitive) {
      text += L"[" + std::to_wstring(field.size()) + L"]";
    } else if (!showFields) {
      text += L"...";
    } else {
      text += Utils::StringUtils::printable(field.data(), static_cast<int32_t>(field.size()), Utils::Encodings::Cp866);
    }
    text += L";";
  }
  return text;
}

void printCommand(bool answer, int firstCode, int secondCode, const std::vector<std::vector<unsigned char>>& fields,
                  bool showFields, bool sensitive) {
  Logger::instance().info("FiscalPrinter", L"%ls",
                          commandLogLine(answer, firstCode, secondCode, fields, showFields, sensitive).c_str());
}

}  // namespace Plix10::FiscalPrinter::Quen
