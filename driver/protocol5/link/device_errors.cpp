/*
 * Turns a register result code other than success into a thrown driver error. The code is logged
 * first, then tested against ranges where the error or its text is calculated from the code
 * itself, then looked up in a table of single codes, and reported as unknown if neither step
 * claims it. The lookup goes through an index of pointers built once over the constant table, and
 * the same table is handed out as a read-only span, so both show the same rows.
 */
#include "driver/protocol5/link/device_errors.h"

#include <array>
#include <map>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// A device code may stand here only once, since the index keeps the first row of a duplicate and
// drops the later one. Several codes may share one driver error: 0x3132 to 0x3135 all give 181. A
// row for 0x6131, 0x613B, 0x3300 to 0x337F or a high byte of 0x48, 0x70, 0x71 or 0x74 would have
// no effect on translation, because those codes throw before the lookup. Descriptions are empty
// strings rather than null where a row has no text of its own.
constexpr std::array kMappings = std::to_array<ErrorMapping>({
    {0x3131, 180, L""},
    {0x3132, 181, L""},
    {0x3133, 181, L""},
    {0x3134, 181, L""},
    {0x3135, 181, L""},
    {0x3136, 179, L""},
    {0x3137, 264, L""},
    {0x3138, 165, L""},
    {0x3139, 181, L""},
    {0x313A, 11, L""},

    {0x3231, 44, L""},
    {0x3232, 45, L""},
    {0x3233, 114, L""},
    {0x3234, 132, L""},
    {0x3235, 150, L""},
    {0x3236, 47, L""},
    {0x3237, 277, L""},

    {0x3380, 184, L""},
    {0x3381, 185, L""},
    {0x3382, 186, L""},

    {0x3431, 116, L""},
    {0x3432, 117, L""},
    {0x3433, 118, L""},
    {0x3434, 119, L""},
    {0x3435, 120, L""},
    {0x3436, 121, L""},
    {0x3437, 122, L""},
    {0x3438, 123, L""},
    {0x3439, 116, L""},
    {0x343A, 26, L""},
    {0x343B, 158, L""},
    {0x343C, 160, L""},
    {0x343D, 161, L""},
    {0x343E, 110, L""},
    {0x343F, 133, L""},
    {0x3440, 134, L""},
    {0x3441, 135, L""},
    {0x3442, 136, L""},
    {0x3443, 161, L""},
    {0x3444, 137, L""},
    {0x3445, 140, L"Исчерпан ресурс ожидания передачи сообщения"},
    {0x3446, 68, L""},
    {0x3447, 142, L""},
    {0x3448, 148, L"Значение не соответствует ФФД"},
    {0x3449, 147, L""},
    {0x3450, 138, L""},
    {0x3451, 138, L""},
    {0x3453, 419, L""},
    {0x3454, 419, L"Неизвестный ответ сервиса обновления ключей проверки кодов проверки"},
    {0x3460, 418, L""},
    {0x3462, 406, L""},
    {0x3463, 117, L""},
    {0x3464, 407, L""},
    {0x3465, 408, L""},
    {0x346C, 26, L""},
    {0x346E, 420, L"В реквизите 2007 содержится КМ, который ранее не проверялся в ФН"},
    {0x3490, 159, L"Неподдерживаемый интерфейс ФН"},
    {0x3491, 162, L""},
    {0x3492, 159, L""},
    {0x3493, 159, L""},
    {0x3494, 163, L""},
    {0x3495, 162, L""},
    {0x3496, 139, L""},
    {0x3497, 85, L""},
    {0x3498, 55, L""},
    {0x3499, 178, L""},

    {0x3631, 401, L""},
    {0x3632, 402, L""},
    {0x3633, 403, L""},
    {0x3634, 410, L"Не начата товарная позиция"},
    {0x3635, 410, L"Неверное состояние процесса проверки КМ"},
    {0x3636, 421, L""},
    {0x3637, 424, L""},
    {0x3638, 425, L""},

    {0x4231, 27, L""},
    {0x4232, 26, L""},
    {0x4233, 11, L""},
    {0x4234, 27, L""},
    {0x4235, 26, L""},
    {0x4236, 27, L"Переполнение кольцевого буфера"},
    {0x4237, 27, L"Переполнение буфера команд"},
    {0x4238, 26, L"Буфер последнего ответа на команду пустой"},

    {0x4451, 48, L""},
    {0x4452, 171, L""},
    {0x4453, 148, L"Превышение длины реквизита"},
    {0x4454, 227, L""},
    {0x4455, 16, L""},
    {0x4456, 77, L""},
    {0x4457, 26, L""},
    {0x4458, 30, L""},
    {0x4459, 26, L""},
    {0x445A, 148, L"Неверный номер реквизита"},
    {0x445B, 148, L"Недопустимый реквизит для данного типа документа"},
    {0x445C, 88, L""},
    {0x445D, 168, L""},
    {0x445E, 169, L""},
    {0x445F, 167, L""},
    {0x4460, 148, L"Повтор реквизита невозможен"},
    {0x4461, 26, L""},
    {0x4462, 26, L""},
    {0x4463, 215, L""},
    {0x4464, 128, L""},
    {0x4465, 36, L""},
    {0x4466, 235, L""},
    {0x4467, 413, L""},
    {0x4468, 414, L""},
    {0x4469, 265, L""},
    {0x4470, 426, L""},

    {0x4531, 210, L"Слишком большой индекс массива"},
    {0x4532, 210, L"Запрошенный локальный реквизит недоступен"},
    {0x4533, 210, L"Запрошенный переменный реквизит недоступен"},
    {0x4534, 210, L"Запрошенный постоянный реквизит недоступен"},

    {0x4631, 93, L""},
    {0x4632, 199, L""},
    {0x4633, 65, L""},
    {0x4641, 93, L"Нет данных в хранилище"},
    {0x4642, 259, L""},
    {0x4643, 260, L""},

    {0x4731, 108, L"Общая ошибка работы с внешним устройством"},
    {0x4732, 125, L"Переполнение буфера внешнего устройства"},

    {0x5031, 165, L""},
    {0x5032, 157, L""},
    {0x5033, 180, L""},
    {0x5034, 165, L""},
    {0x5035, 50, L""},
    {0x5036, 180, L""},
    {0x5037, 11, L""},
    {0x5040, 157, L""},
    {0x5041, 157, L""},
    {0x5042, 157, L""},
    {0x5061, 157, L""},
    {0x5062, 157, L""},

    {0x6132, 172, L""},
    {0x6133, 82, L""},
    {0x6134, 81, L""},
    {0x6135, 68, L""},
    {0x6136, 73, L""},
    {0x6137, 83, L""},
    {0x6138, 89, L""},
    {0x6139, 224, L""},
    {0x613A, 225, L""},
    {0x613C, 12, L""},
    {0x613D, 139, L""},
    {0x613E, 166, L""},
    {0x6141, 203, L""},
    {0x6142, 204, L""},
    {0x6143, 12, L""},
    {0x6144, 415, L""},
    {0x6145, 416, L""},
    {0x6146, 417, L""},

    {0x6231, 61, L""},
    {0x6232, 194, L""},
    {0x6233, 52, L""},
    {0x6241, 230, L""},
    {0x6242, 223, L""},

    {0x6331, 197, L""},

    {0x6431, 213, L""},
    {0x6432, 214, L""},
    {0x6433, 221, L""},

    {0x7231, 237, L""},
    {0x7232, 238, L""},
    {0x7233, 239, L""},
    {0x7234, 240, L""},
    {0x7235, 278, L""},

    {0x7331, 253, L""},
    {0x7332, 254, L""},
    {0x7333, 255, L""},
    {0x7334, 30, L""},
    {0x7335, 252, L""},
    {0x7336, 256, L""},
    {0x7337, 273, L""},
    {0x7338, 257, L""},
    {0x7339, 274, L""},

    {0x7531, 261, L""},
    {0x7532, 262, L""},
    {0x7533, 263, L""},
    {0x7534, 275, L""},
    {0x7535, 276, L""},
});

constexpr int kSuccess = 0x3030;

const std::map<int, const ErrorMapping*>& mappingsByCode() {
  // The lambda runs on the first call only, and the language makes that initialization safe when
  // several threads arrive together. Later calls only read the finished map.
  static const std::map<int, const ErrorMapping*> byCode = [] {
    std::map<int, const ErrorMapping*> table;
    // The map stores addresses, not copies. They stay valid because the array has static storage
    // and is constant.
    for (const auto& row : kMappings) table.emplace(row.deviceCode, &row);
    return table;
  }();
  return byCode;
}

// Builds the tag number from a base and the low byte of the code: 0x7008 with base 1000 names tag
// 1008, and 0x7105 with base 1256 names tag 1261. The switch that calls it relies on it not
// returning, as its cases have no break.
[[noreturn]] void throwPropertyWriteError(int code, int firstTag) {
  throw Utils::Exception(
      LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE, code,
      Utils::StringUtils::format(L"%ls %d", L"Ошибка программирования реквизита", firstTag + (code & 0xFF)));
}

// The codes whose meaning is a formula over a whole range rather than a row.
void throwIfInRange(int code) {
  // These two codes are thrown without a device code or text; the caller has to read the device
  // status to learn the cause.
  if (code == 0x6131 || code == 0x613B) throw NeedReadExtraInfoException();
  // The range stops at 0x337F because 0x3380 to 0x3382 have table rows of their own. The low seven
  // bits go into the text, so 0x3305 shows 5 and 0x337F shows 127.
  if (code >= 0x3300 && code <= 0x337F) {
    throw Utils::Exception(LIBPLIX_ERROR_SCRIPT, code,
                           Utils::StringUtils::format(L"%ls (%d)", L"Ошибка скриптового движка ККТ", code & 0x7F));
  }
  // Masking off the low byte lets one case cover 256 codes. The 0x7100 base continues where 0x7000
  // ends: 0x70FF gives tag 1255 and 0x7100 gives 1256.
  switch (code & 0xFF00) {
    case 0x7000:
      throwPropertyWriteError(code, 1000);
    case 0x7100:
      throwPropertyWriteError(code, 1256);
    case 0x7400:
      throwPropertyWriteError(code, 2000);
    case 0x4800:
      // Here the driver error itself varies with the code: 0x4805 gives the base plus 5, while the
      // text shows the whole code as 4805h.
      throw Utils::Exception(LIBPLIX_ERROR_USERS_SCRIPTS_BASE + (code & 0xFF), code,
                             Utils::StringUtils::format(L"%ls (%04Xh)", L"Ошибка скрипта ККТ", code));
    // Returning normally tells the caller that no range applies and the table is to be searched.
    default:
      break;
  }
}

}  // namespace

// The span owns nothing; it views the static array, so it may be kept for the life of the program.
std::span<const ErrorMapping> deviceErrorMappings() { return kMappings; }

void convertAndThrowError_50(int code) {
  const auto& byCode = mappingsByCode();
  if (code == 0 || code == kSuccess) return;
  // Logged before anything is thrown, so codes that end in the status exception or as unknown
  // leave a line too.
  Logger::instance().error("FiscalPrinter", L"Код ошибки ККТ - %04Xh", code);
  throwIfInRange(code);
  const auto found = byCode.find(code);
  // An empty description is passed on as it is, without putting in a text here.
  if (found != byCode.end()) throw Utils::Exception(found->second->error, code, found->second->description);
  throw Utils::Exception(LIBPLIX_ERROR_UNKNOWN, code,
                         Utils::StringUtils::format(L"%ls (%04Xh)", L"Неизвестная ошибка", code));
}

}  // namespace Plix10::FiscalPrinter::Quen
