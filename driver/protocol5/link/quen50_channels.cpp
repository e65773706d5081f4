/*
 * Asks the register for a channel's packet limit and builds the log text of commands and answers.
 * The size question goes through the task-status transport and turns its link exceptions into
 * driver error codes, while an unusable answer only leads to the default. The log line is
 * assembled from a table of ready byte texts, and sensitive fields are reduced to their lengths
 * before any content is read.
 */
#include "driver/protocol5/link/quen50_channels.h"

#include <array>
#include <iterator>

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
  // The channel goes as decimal text: 0xC3 is 195, so the request is A9 A9 31 39 35.
  const Bytes digits = channelDigits(channel);
  request.insert(request.end(), digits.begin(), digits.end());
  try {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Bytes answer = trApp.query(request, trApp.link()->timings().packetSizeTimeout, 0);
      // Only an empty answer is worth asking again; a filled but unusable one leaves the loop at
      // once.
      if (answer.empty()) continue;
      // ";", 0 or anything but a size that fits keeps the default instead
      // of a size that no packet, or every packet, would fit.
      const int size = packetSizeOfAnswer(answer);
      if (size > 0) return size;
      break;
    }
  } catch (const NoAnswerException&) {
    // Callers see driver codes, 2 for no answer and 11 for a refused receiver, and get no default
    // size in either case.
    throw Utils::Exception(2, L"");
  } catch (const InvalidReceiverException&) {
    throw Utils::Exception(11, L"");
  }
  Logger::instance().info("FiscalPrinter",
                          L"Не удалось получить размер буфера 0x%02X, установлено значение по умолчанию %d", channel,
                          defaultSize);
  return defaultSize;
}

namespace {

// What each byte of a field shows, made once: printable() reads a field byte
// by byte, so the line is these texts one after another.
const std::array<std::wstring, 256>& commandFieldByteTexts() {
  // Built on first use and then shared; the language makes this initialisation thread-safe.
  static const std::array<std::wstring, 256> texts = [] {
    std::array<std::wstring, 256> made;
    for (size_t value = 0; value < made.size(); ++value) {
      const unsigned char byte = static_cast<unsigned char>(value);
      made[value] = Utils::StringUtils::printable(&byte, 1, Utils::Encodings::Cp866);
    }
    return made;
  }();
  return texts;
}

// Writes the digits from the end of the buffer backwards: 256 gives "[256]". The do loop runs at
// least once, so an empty field shows "[0]".
void appendFieldLength(std::wstring& text, size_t length) {
  wchar_t digits[24];
  size_t start = std::size(digits);
  do {
    digits[--start] = static_cast<wchar_t>(L'0' + length % 10);
    length /= 10;
  } while (length != 0);
  text += L'[';
  text.append(digits + start, std::size(digits) - start);
  text += L']';
}

}  // namespace

std::wstring commandLogLine(bool answer, int firstCode, int secondCode, const Fields& fields, bool showFields,
                            bool sensitive) {
  // Nine characters of prefix and two of code fit in 12. It is only an estimate, as a control byte
  // grows to five characters such as "[01h]".
  size_t expected = 12;
  for (const auto& field : fields) expected += field.size() + 1;
  std::wstring text;
  text.reserve(expected);
  text += answer ? L"input  < " : L"output > ";
  if (!answer) {
    // The code characters are single bytes of the register's code page.
    const std::string codes{static_cast<char>(firstCode), static_cast<char>(secondCode)};
    text += Utils::Encodings::to_wchar(codes, Utils::Encodings::Cp866);
  }
  const auto& byteTexts = commandFieldByteTexts();
  for (const auto& field : fields) {
    // Tested before showFields, so a sensitive exchange stays hidden even when fields are to be
    // shown.
    if (sensitive) {
      appendFieldLength(text, field.size());
    } else if (!showFields) {
      text += L"...";
    } else {
      const unsigned char* bytes = field.data();
      for (size_t i = 0; i < field.size(); ++i) text += byteTexts[bytes[i]];
    }
    text += L';';
  }
  return text;
}

void printCommand(bool answer, int firstCode, int secondCode, const Fields& fields, bool showFields, bool sensitive) {
  Logger::instance().lazy(Logger::Info, "FiscalPrinter",
                          [&] { return commandLogLine(answer, firstCode, secondCode, fields, showFields, sensitive); });
}

}  // namespace Plix10::FiscalPrinter::Quen
