// The dispatcher frame: the checks every call passes before its branch, and
// the one place where a branch's ending becomes the call result, the return
// value and the last error.
#include <tinyxml2.h>

#include "addin1c/component/plix1c.h"
#include "addin1c/errors.h"
#include "addin1c/method_table.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/text_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

using Errors::CriticalErrorException;
using Errors::DeviceNotFoundException;
using Errors::RegularErrorException;

namespace {

void writeResult(tVariant* result, bool value) {
  if (result) *result = Utils::setBool(value);
}

}  // namespace

// The return value tells whether the call was carried through, not whether it succeeded: regular
// and critical errors return true with false in the result, while other exceptions return false.
// No exception leaves this method.
bool Plix1C::CallAsFunc(const long method, tVariant* result, tVariant* params, const long count) {
  logDebug(L"CallAsFunc(" + Utils::fromIntegerW(method) + L")");
  try {
    Method record = getMethodDescription(static_cast<MethodId>(method));
    // Checked before the branch runs, because a branch reads its parameters by index.
    if (record.paramCount > count) throw CriticalErrorException(L"Недостаточно параметров для вызова метода");
    if (!params && record.paramCount > 0) throw CriticalErrorException(L"Параметры метода не найдены");
    if (!result && record.hasReturnValue) throw CriticalErrorException(L"Не передан буфер результата метода");
    logInfo(std::wstring(L"Версия компонента: [") + kComponentVersion + L"]");
    logInfo(record.englishName);
    bool handled = false;
    runBranch(method, result, params, handled);
    // A branch that sets handled keeps its own result and last error; the lines below would
    // overwrite both.
    if (handled) return true;
    writeResult(result, true);
    // Success clears the error of an earlier call.
    resetError(0, L"Ошибок нет");
    return true;
  } catch (const RegularErrorException& e) {
    resetError(e.code(), e.description());
    writeResult(result, false);
    return true;
  } catch (const CriticalErrorException& e) {
    resetError(999, e.description());
    writeResult(result, false);
    return true;
  } catch (const std::exception& e) {
    resetError(999, Utils::utf8ToWstr(e.what()));
    writeResult(result, false);
    return false;
  } catch (...) {
    resetError(999, L"Неизвестная ошибка");
    writeResult(result, false);
    return false;
  }
}

// Returned by value: changes to the result do not reach m_devices.
Plix1C::Device Plix1C::device(const std::wstring& id) const {
  auto it = m_devices.find(id);
  if (it == m_devices.end()) throw DeviceNotFoundException();
  return it->second;
}

// Call this on an empty document, before adding the root: the declaration is appended at the end,
// and XML allows it only at the start.
void Plix1C::prepareXML(tinyxml2::XMLDocument& document) {
  document.InsertEndChild(document.NewDeclaration());
  document.SetBOM(false);
}

}  // namespace Quen::Component1C::FiscalPrinter
