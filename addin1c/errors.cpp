/*
 * Fills in the exceptions' texts at construction: the wide description and its UTF-8 form. Keeping
 * the second as a member lets what() hand out a pointer without converting anything, so it can
 * stay noexcept.
 */
#include "addin1c/errors.h"

#include "addin1c/text_conversions.h"

namespace Quen::Component1C::Errors {

RegularErrorException::RegularErrorException(int code, const std::wstring& description)
    : m_code(code), m_description(description), m_what(Utils::wstrToUtf8(description)) {}

std::wstring RegularErrorException::description() const {
  // A description that came through a C buffer may carry its terminator.
  return std::wstring(m_description.c_str());
}

DeviceNotFoundException::DeviceNotFoundException() : RegularErrorException(15, L"Устройство не найдено") {}

CriticalErrorException::CriticalErrorException(const std::wstring& description)
    : m_description(description), m_what(Utils::wstrToUtf8(description)) {}

// The reason goes into the text in brackets, since a critical error has no code.
NotLoadedException::NotLoadedException(const std::wstring& library, const std::wstring& reason)
    : CriticalErrorException(L"Ошибка загрузки библиотеки <" + library + L"> (" + reason + L")") {}

}  // namespace Quen::Component1C::Errors
