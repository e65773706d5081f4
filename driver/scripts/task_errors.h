// How a fault in a task's fields reaches the caller: error 501 with a text
// that names the field by its path. The pass-throughs (web server, add-in)
// carry these texts verbatim, so they never change.
#pragma once

#include <string>

#include <json/value.h>

#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Tasks {

inline constexpr int kTaskParseError = 501;

// "Ошибка парсинга запроса (<inner>)"
Utils::Exception taskParseError(const std::wstring& inner);

// Runs `body`; the three field exceptions of the JSON readers leave it as
// error 501 with their texts. Everything else passes unchanged.
template <typename Body>
void withFieldErrors(Body&& body) {
  try {
    body();
  } catch (const Utils::JsonValueNotFoundException& missing) {
    throw taskParseError(L"поле \"" + missing.path() + L"\" отсутствует");
  } catch (const Utils::InvalidJsonValueTypeException& wrongType) {
    throw taskParseError(L"поле \"" + wrongType.path() + L"\" имеет неверный тип");
  } catch (const Utils::InvalidJsonValueException& invalid) {
    throw taskParseError(L"некорректное значение поля \"" + invalid.path() + L"\" (" + invalid.value() + L")");
  }
}

// A member that must be a JSON string: missing (or the value is no object)
// throws JsonValueNotFoundException, another kind InvalidJsonValueTypeException.
std::wstring requiredString(const Json::Value& object, const std::wstring& path, const char* key);

}  // namespace Plix10::FiscalPrinter::Tasks
