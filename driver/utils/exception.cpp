/*
 * Builds the text that what() returns inside each constructor, so a caught exception only hands
 * out a stored UTF-8 string. The wide originals are kept beside it for the callers that need them.
 * Parameter names come through one process-wide function pointer, which an upper layer sets and
 * NoRequiredParamException reads by way of paramName.
 */
#include "driver/utils/exception.h"

#include <atomic>

#include "driver/utils/encodings.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils {

namespace {

std::atomic<ParamNameLookup> paramNameLookup{nullptr};

std::string utf8(const std::wstring& text) { return Encodings::to_char(text, Encodings::Utf8); }

}  // namespace

Exception::Exception(int code, const std::wstring& description)
    : code_(code), description_(description), extendedCode_(0), message_(utf8(description)) {
  // Built for every throw of a code without text; plain appends keep that cheap.
  if (message_.empty()) message_ = "Exception " + std::to_string(code);
}

Exception::Exception(int code, int extendedCode, const std::wstring& description)
    : code_(code), description_(description), extendedCode_(extendedCode), message_(utf8(description)) {
  // Only message_ gets the fallback; description_ stays empty, so a caller can still tell that no
  // text was given.
  if (message_.empty()) message_ = "Exception " + std::to_string(code) + " (" + std::to_string(extendedCode) + ")";
}

// The temporary string from paramName lives until the whole initializer is done, so its c_str()
// stays valid during format.
NoRequiredParamException::NoRequiredParamException(int paramId)
    : Exception(8, StringUtils::format(L"%ls (%ls)", L"Не найден обязательный параметр", paramName(paramId).c_str())) {}

InvalidJsonValueException::InvalidJsonValueException(const std::wstring& path, const std::wstring& value)
    : message_(StringUtils::format("Некорректное значение %s [%s]", utf8(path).c_str(), utf8(value).c_str())),
      path_(path),
      value_(value) {}

JsonValueNotFoundException::JsonValueNotFoundException(const std::wstring& path)
    : message_(StringUtils::format("Значение %s не указано", utf8(path).c_str())), path_(path) {}

InvalidJsonValueTypeException::InvalidJsonValueTypeException(const std::wstring& path)
    : message_(StringUtils::format("Некорректный тип %s", utf8(path).c_str())), path_(path) {}

void setParamNameLookup(ParamNameLookup lookup) { paramNameLookup.store(lookup); }

std::wstring paramName(int paramId) {
  // Loaded once into a local, so the null test and the call see the same pointer even if another
  // thread stores a new one between them.
  if (ParamNameLookup lookup = paramNameLookup.load()) return lookup(paramId);
  return std::to_wstring(paramId);
}

}  // namespace Plix10::Utils
