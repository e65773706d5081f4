/*
 * Turns the numeric outcome of a failed key renewal into Russian text in two independent ways. One
 * reads the bytes the storage sent with its refusal and builds a description, where the extended
 * code selects how the bytes are laid out. The other maps the error code, and for the keys service
 * error also the extended code, to report lines. Both keep no state and answer with nothing for
 * combinations they don't know, so the caller must be ready for an empty result.
 */
#include "driver/protocol5/marking/fnm_keys_texts.h"

#include <cwchar>

#include "driver/capi/libplix10.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kWrongAnswer = 0x20;
constexpr int kServiceRefused = 0x23;
constexpr int kUnknownServiceAnswer = 0x24;

// Low byte first: 34 12 gives 0x1234. A byte past the end counts as zero, so short data yields a
// number instead of a read beyond the buffer.
unsigned littleEndian16(const Utils::CmdBuf& bytes, size_t at) {
  const unsigned low = at < bytes.size() ? bytes[at] : 0;
  const unsigned high = at + 1 < bytes.size() ? bytes[at + 1] : 0;
  return low | (high << 8);
}

// Layout: two bytes of service code, two bytes of message length, then the message in CP866. For
// 34 12 03 00 8E E8 A8 the length is 3 and 4 + 3 equals the 7 bytes present, so the message is
// added.
std::wstring serviceRefusal(const Utils::CmdBuf& bytes) {
  wchar_t line[48];
  std::swprintf(line, sizeof line / sizeof *line, L"Код ответа сервиса: %04X", littleEndian16(bytes, 0));
  std::wstring text = line;
  // Without a complete length field only the service code is given.
  if (bytes.size() < 4) return text;
  const size_t length = littleEndian16(bytes, 2);
  // A message longer than what came is left out.
  if (length == 0 || 4 + length > bytes.size()) return text;
  return text + L"\nСообщение о проблеме:\n" + bytes.mid(4, length).asString(Utils::Encodings::Cp866);
}

std::wstring serverBlock(const Utils::CmdBuf& bytes) {
  std::wstring text = L"Блок данных ответа сервера:\n";
  // Room for a space, two hex digits and the closing zero; a wider format would need a larger
  // buffer.
  wchar_t item[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::swprintf(item, sizeof item / sizeof *item, i == 0 ? L"%02X" : L" %02X", bytes[i]);
    text += item;
  }
  return text;
}

}  // namespace

std::optional<std::wstring> keysAnswerDescription(int extendedCode, const Utils::CmdBuf& bytes) {
  // Must come before the switch, because the wrong-answer case reads bytes[0].
  if (bytes.empty()) return std::nullopt;
  switch (extendedCode) {
    case kWrongAnswer:
      switch (bytes[0]) {
        case 1:
          return L"Неверный фискальный признак";
        case 2:
          return L"Неверный формат ответа";
        case 3:
          return L"Неверный номер запроса в ответе";
        case 4:
          return L"Неверный номер ФН";
        case 5:
          return L"Неверный CRC блока данных";
        case 7:
          return L"Неверная длина ответа";
        default:
          return std::nullopt;
      }
    case kServiceRefused:
      return serviceRefusal(bytes);
    case kUnknownServiceAnswer:
      return serverBlock(bytes);
    default:
      return std::nullopt;
  }
}

// The outer code decides alone, except for the keys service error, which leaves the first switch
// and is told apart by its extended code. Each element is one printed line, so long messages are
// split in two.
std::vector<std::wstring> keysFailureLines(int code, int extendedCode) {
  switch (code) {
    case LIBPLIX_ERROR_MARKING_WORK_DENIED:
      return {L"Запрещена работа с маркированными товарами"};
    case 117:
      return {L"Неверное состояние ФН"};
    case 118:
      return {L"Неисправимая ошибка ФН (0x03)"};
    case 119:
      return {L"Проблема КС при обработке запроса (0x04)"};
    case LIBPLIX_ERROR_OFD_EXCHANGE:
      return {L"Ошибка связи с сервером ОКП"};
    case LIBPLIX_ERROR_UPDATE_KEYS_SERVICE:
      break;
    default:
      return {};
  }
  switch (extendedCode) {
    case 2:
      return {L"Неверное состояние ФН"};
    case 3:
      return {L"Отказ ФН"};
    case 4:
      return {L"Проблема КС при обработке ответа"};
    case kWrongAnswer:
      return {L"Неверный ответ"};
    case kServiceRefused:
      return {L"Отказ сервиса обновления ключей проверки"};
    case kUnknownServiceAnswer:
      return {L"Неизвестный ответ сервиса", L"обновления ключей проверки"};
    case 0x33:
      return {L"Неверная последовательность команд", L"при работе с маркированными товарами"};
    // Not a storage error number: the driver's renewal raises this extended code when its time
    // bound runs out.
    case 125:
      return {L"Требуется повторное проведение", L"процедуры обновления ключей"};
    default:
      return {};
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
