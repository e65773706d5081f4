/*
 * Builds the error 501 exception and reads required string fields, whose faults leave as the field
 * exceptions that withFieldErrors turns into that error.
 */
#include "driver/scripts/task_errors.h"

#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Tasks {

Utils::Exception taskParseError(const std::wstring& inner) {
  return Utils::Exception(kTaskParseError, L"Ошибка парсинга запроса (" + inner + L")");
}

std::wstring requiredString(const Json::Value& object, const std::wstring& path, const char* key) {
  // find may be called only on an object or null, so other kinds count as a missing member.
  const Json::Value* member = object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
  if (member == nullptr) throw Utils::JsonValueNotFoundException(path);
  if (!member->isString()) throw Utils::InvalidJsonValueTypeException(path);
  return Utils::Encodings::utf8_to_wstr(member->asString());
}

}  // namespace Plix10::FiscalPrinter::Tasks
