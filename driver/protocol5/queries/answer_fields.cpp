#include "driver/protocol5/queries/answer_fields.h"
#include "driver/capi/libplix10.h"

#include "driver/utils/conversions.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {}  // namespace

void requireFields(const Fields& answer, size_t count) {
  if (answer.size() < count) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
}

std::wstring textField(const Fields& answer, size_t index, Utils::Encodings::Encoding encoding) {
  requireFields(answer, index + 1);
  return answer[index].asString(encoding);
}

uint32_t numberField(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<uint32_t>(textField(answer, index));
}

}  // namespace Plix10::FiscalPrinter::Quen
