#include "driver/protocol5/queries/answer_fields.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/conversions.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Most number fields are a few plain digits: read them straight from the
// bytes. Nine digits cannot overflow, so the value is the one the full
// reading would give.
bool readPlainDigits(const Utils::CmdBuf& field, uint32_t& value) {
  const uint32_t size = field.size();
  if (size == 0 || size > 9) return false;
  const uint8_t* bytes = field.constData();
  uint32_t read = 0;
  for (uint32_t i = 0; i < size; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    read = read * 10 + (bytes[i] - '0');
  }
  value = read;
  return true;
}

}  // namespace

void requireFields(const Fields& answer, size_t count) {
  if (answer.size() < count) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
}

std::wstring textField(const Fields& answer, size_t index, Utils::Encodings::Encoding encoding) {
  requireFields(answer, index + 1);
  return answer[index].asString(encoding);
}

uint32_t numberField(const Fields& answer, size_t index) {
  requireFields(answer, index + 1);
  uint32_t value = 0;
  if (readPlainDigits(answer[index], value)) return value;
  return Utils::StringUtils::fromWString<uint32_t>(textField(answer, index));
}

}  // namespace Plix10::FiscalPrinter::Quen
