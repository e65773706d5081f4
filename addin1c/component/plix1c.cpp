/*
 * Answers the host's questions about the component: its name, its methods and their parameters,
 * all methods being looked up in the method table. The host finds a method's id by name and passes
 * that id back to the other calls; table lookups that throw become -1, false or null, so they do
 * not reach the host as exceptions. The driver is loaded on first use through lib(), and since log
 * lines are written by the driver too, the first logged call already tries to load it. The memory
 * manager must be set before any call that returns a string.
 */
#include "addin1c/component/plix1c.h"

#include "addin1c/driver_location.h"
#if PLIX_ADDIN_ANDROID
#include "addin1c/android/android_startup.h"
#endif
#include "addin1c/errors.h"
#include "addin1c/method_table.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/text_conversions.h"
#include "driver/version.h"

namespace Quen::Component1C::FiscalPrinter {

const wchar_t* const kClassName = L"QUEN_KKT_1C_V10_X";
// The empty wide literal joins with the narrow version macro, which makes the whole constant wide.
const wchar_t* const kComponentVersion = L"" PLIX10_VERSION_STRING;

namespace {

using Utils::fromIntegerW;
using Utils::shortToWstr;
using Utils::wstrToShortAlloc;

std::wstring address(const void* pointer) {
  return fromIntegerW(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
}

// A null name becomes empty text, so it can be logged and looked up like any other.
std::wstring hostText(const WCHAR_T* text) { return text ? shortToWstr(text, 0) : std::wstring(); }

}  // namespace

Plix1C::Plix1C(const std::wstring& className) : m_className(className) {
  // Code 0 writes no log line, so this call does not load the driver.
  resetError(0, L"Ошибок нет");
  setDefaultSettings();
}

Plix1C::~Plix1C() {
  // The driver keeps a connection and a thread per handle: they go before
  // the binding that reaches them.
  try {
    // With no handles the body never runs and an unloaded driver stays unloaded. destroy gets the
    // address of the loop's copy, so the list itself is not changed. An exception leaving a
    // destructor would end the program, hence the catch.
    for (void* handle : m_driverHandles) lib().destroy(&handle);
  } catch (...) {
  }
}

bool Plix1C::Init(void* connection) {
  logDebug(L"Init(" + address(connection) + L")");
  // The pointer is borrowed from the host and never freed here. A null connection is stored as
  // well, but makes Init return false.
  m_connection = static_cast<IAddInDefBaseEx*>(connection);
#if PLIX_ADDIN_ANDROID
  if (m_connection) Android::initAndroid(m_connection);
#endif
  return m_connection != nullptr;
}

bool Plix1C::setMemManager(void* memory) {
  logDebug(L"setMemManager(" + address(memory) + L")");
  // RegisterExtensionAs and GetMethodName allocate their strings through this manager, so that the
  // host can release them.
  m_memoryManager = static_cast<IMemoryManager*>(memory);
  return true;
}

long Plix1C::GetInfo() {
  logDebug(L"GetInfo()");
  return 2000;
}

// The driver handles stay open here; the destructor is what destroys them.
void Plix1C::Done() { logDebug(L"Done()"); }

bool Plix1C::RegisterExtensionAs(WCHAR_T** extensionName) {
  logDebug(L"RegisterExtensionAs()");
  if (!extensionName) return false;
  *extensionName = wstrToShortAlloc(m_memoryManager, m_className, nullptr);
  logDebug(L"RegisterExtensionAs() -> \"" + m_className + L"\"");
  return *extensionName != nullptr;
}

// The component exposes no properties: the count is 0, FindProp answers -1 for any name, and the
// property calls below give null or false whatever the index.
long Plix1C::GetNProps() {
  logDebug(L"GetNProps()");
  return 0;
}

long Plix1C::FindProp(const WCHAR_T* propertyName) {
  logDebug(L"FindProp(\"" + hostText(propertyName) + L"\")");
  return -1;
}

const WCHAR_T* Plix1C::GetPropName(long property, long alias) {
  logDebug(L"GetPropName(" + fromIntegerW(property) + L", " + fromIntegerW(alias) + L")");
  return nullptr;
}

bool Plix1C::GetPropVal(const long property, tVariant*) {
  logDebug(L"GetPropVal(" + fromIntegerW(property) + L")");
  return false;
}

bool Plix1C::SetPropVal(const long property, tVariant*) {
  logDebug(L"SetPropVal(" + fromIntegerW(property) + L")");
  return false;
}

bool Plix1C::IsPropReadable(const long property) {
  logDebug(L"IsPropReadable(" + fromIntegerW(property) + L")");
  return false;
}

bool Plix1C::IsPropWritable(const long property) {
  logDebug(L"IsPropWritable(" + fromIntegerW(property) + L")");
  return false;
}

long Plix1C::GetNMethods() {
  logDebug(L"GetNMethods()");
  return getMethodsCount();
}

long Plix1C::FindMethod(const WCHAR_T* methodName) {
  std::wstring name = hostText(methodName);
  logDebug(L"FindMethod(\"" + name + L"\")");
  try {
    // The lookup throws for an unknown name, and the host is told -1 instead.
    return getMethodDescription(name).id;
  } catch (const std::exception&) {
    logDebug(L"Метод \"" + name + L"\" не найден");
    return -1;
  }
}

const WCHAR_T* Plix1C::GetMethodName(const long method, const long alias) {
  logDebug(L"GetMethodName(" + fromIntegerW(method) + L", " + fromIntegerW(alias) + L")");
  try {
    Method record = getMethodDescription(static_cast<MethodId>(method));
    // A zero alias selects the English name, any other value the Russian one. The record is local,
    // so the host gets an allocated copy rather than a pointer into it.
    return wstrToShortAlloc(m_memoryManager, alias ? record.russianName : record.englishName, nullptr);
  } catch (const std::exception&) {
    logDebug(L"GetMethodName - метод с id=" + fromIntegerW(method) + L" не найден");
    return nullptr;
  }
}

long Plix1C::GetNParams(const long method) {
  logDebug(L"GetNParams(" + fromIntegerW(method) + L")");
  try {
    return getMethodDescription(static_cast<MethodId>(method)).paramCount;
  } catch (const std::exception&) {
    // -1 keeps an unknown method apart from a known one without parameters, which gives 0.
    return -1;
  }
}

bool Plix1C::GetParamDefValue(const long method, const long parameter, tVariant* value) {
  logDebug(L"GetParamDefValue(" + fromIntegerW(method) + L", " + fromIntegerW(parameter) + L")");
  // The empty type together with false says that the parameter has no default.
  if (value) value->vt = VTYPE_EMPTY;
  return false;
}

bool Plix1C::HasRetVal(const long method) {
  logDebug(L"HasRetVal(" + fromIntegerW(method) + L")");
  try {
    return getMethodDescription(static_cast<MethodId>(method)).hasReturnValue;
  } catch (const std::exception&) {
    return false;
  }
}

// Runs nothing and reports failure for every method; calls that do work come in through
// CallAsFunc.
bool Plix1C::CallAsProc(const long method, tVariant*, const long) {
  logDebug(L"CallAsProc(" + fromIntegerW(method) + L")");
  return false;
}

void Plix1C::SetLocale(const WCHAR_T* locale) {
  logDebug(L"SetLocale()");
  // Any name the host gives means its Russian interface; no name keeps the choice.
  if (locale) m_russianLocale = true;
}

Plix10Library& Plix1C::lib() {
  // While the library is not loaded, each call tries again, so a failed load is not remembered. A
  // load error passes to the caller, except in writeLine.
  if (!m_library.isLoaded()) m_library.load(getMainDriverPath(), kDriverLibraryName);
  return m_library;
}

std::wstring Plix1C::getMainDriverPath() const {
#if PLIX_ADDIN_ANDROID
  return {};  // the driver is this library
#else
  return mainDriverPath();
#endif
}

namespace {
void writeLine(Plix1C& component, int level, const std::wstring& text) {
  try {
    // lib() may have to load the driver here, and that failure is swallowed too. lib() must not
    // log through these methods itself, or the two would call each other without end.
    component.lib().writeLog(L"1C", level, text);
  } catch (...) {
    // A log line never fails its caller, not even without a driver.
  }
}
}  // namespace

void Plix1C::logDebug(const std::wstring& text) { writeLine(*this, 3, text); }
void Plix1C::logInfo(const std::wstring& text) { writeLine(*this, 2, text); }
void Plix1C::logError(const std::wstring& text) { writeLine(*this, 0, text); }

void Plix1C::resetError(int code, const std::wstring& description) {
  // The error is stored before it is logged, so it is kept even when the log line is lost. Code
  // 999 is logged as "[999] " and the description; code 0 clears the last error silently.
  m_lastErrorCode = code;
  m_lastErrorDescription = description;
  if (code != 0) logError(L"[" + fromIntegerW(code) + L"] " + description);
}

}  // namespace Quen::Component1C::FiscalPrinter
