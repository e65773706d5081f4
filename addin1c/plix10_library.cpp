/*
 * Calls the driver's C functions through pointers kept in one slot per function. The list in
 * PLIX10_BOUND_FUNCTIONS is expanded here for the names, the clearing and the binding, so these
 * cannot get out of step. Wrappers fetch their slot through PLIX10_CALL, which throws
 * NotLoadedException while it is null. Results then go back directly, pass through checked(),
 * which can turn a failure into an exception, or are collected in a buffer that is enlarged at
 * most once.
 */
#include "addin1c/plix10_library.h"

#include <algorithm>
#include <cstdio>

namespace Quen::Component1C::FiscalPrinter {

namespace {

// A wrapper reached before the library is bound has nothing to call.
template <class Function>
Function bound(Function function, const char* name) {
  // The name is widened char by char, which suits the plain ASCII of the symbol names.
  if (!function)
    throw Errors::NotLoadedException(
        L"libplix10", L"symbol " + std::wstring(name, name + std::char_traits<char>::length(name)) + L" not found");
  return function;
}

// Pairs a slot with its exported name: PLIX10_CALL(open) becomes bound(m_open, "libplix_open"). It
// names a data member, so it works only inside the class's member functions.
#define PLIX10_CALL(name) bound(m_##name, "libplix_" #name)

// Reads a text the driver writes into a caller's buffer: one call at the
// usual size, and one more at exactly the size the driver reports.
template <class Read>
std::wstring readText(int capacity, Read read) {
  std::vector<wchar_t> buffer(static_cast<size_t>(capacity), L'\0');
  int needed = read(buffer.data(), capacity);
  // The reported size counts the terminator: 127 characters need 128 and fit a buffer of 128,
  // while 128 characters report 129 and are read again.
  if (needed > capacity) {
    buffer.assign(static_cast<size_t>(needed), L'\0');
    read(buffer.data(), needed);
  }
  // The driver's terminator marks the end; a reply that lost it stops at the buffer's end.
  size_t length = 0;
  while (length < buffer.size() && buffer[length]) ++length;
  return std::wstring(buffer.data(), length);
}

// Starting sizes, not limits: a longer reply costs a second call. The text sizes count wchar_t
// elements with the terminator, the last one counts bytes.
constexpr int kParamTextCapacity = 128;
constexpr int kErrorTextCapacity = 32;
constexpr int kSettingsCapacity = 256;
constexpr int kSingleSettingCapacity = 32;
constexpr int kByteArrayCapacity = 128;

}  // namespace

const std::vector<std::string>& plix10BoundFunctionNames() {
  // Built once, on the first call, so the returned reference stays good for later callers.
  static const std::vector<std::string> names = {
#define PLIX10_NAME(name) "libplix_" #name,
      PLIX10_BOUND_FUNCTIONS(PLIX10_NAME)
#undef PLIX10_NAME
  };
  return names;
}

Plix10Library::Plix10Library() { initMethods(); }

Plix10Library::~Plix10Library() = default;

void Plix10Library::initMethods() {
#define PLIX10_CLEAR(name) m_##name = nullptr;
  PLIX10_BOUND_FUNCTIONS(PLIX10_CLEAR)
#undef PLIX10_CLEAR
}

void Plix10Library::loadMethods() {
// decltype takes the pointer type from the slot itself, so a changed declaration in the driver's
// header needs no edit here.
#define PLIX10_BIND(name) m_##name = resolveSymbol<decltype(m_##name)>("libplix_" #name);
  PLIX10_BOUND_FUNCTIONS(PLIX10_BIND)
#undef PLIX10_BIND
}

void Plix10Library::throwDriverError(void* handle) {
  // The description first, then the code, as the driver keeps both until
  // the next call on the handle.
  std::wstring description = errorDescription(handle);
  int code = errorCode(handle);
  throw Errors::DriverErrorException(code, description);
}

// Only a negative result is a failure; zero and positive ones go back unchanged. With throwOnError
// false a negative one goes back too, and the driver is not asked for its error, which the caller
// can still fetch with errorCode.
int Plix10Library::checked(void* handle, int result, bool throwOnError) {
  if (result < 0 && throwOnError) throwDriverError(handle);
  return result;
}

// Defines one wrapper per pair in the list: X(openDrawer, open_drawer) gives openDrawer(handle,
// throwOnError), which calls libplix_open_drawer.
#define PLIX10_DEFINE_FLAGGED(wrapper, function)                         \
  int Plix10Library::wrapper(void* handle, bool throwOnError) {          \
    return checked(handle, PLIX10_CALL(function)(handle), throwOnError); \
  }
PLIX10_FLAGGED_OPERATIONS(PLIX10_DEFINE_FLAGGED)
#undef PLIX10_DEFINE_FLAGGED

void Plix10Library::applySingleSettings(void* handle) {
  checked(handle, PLIX10_CALL(apply_single_settings)(handle), true);
}

void Plix10Library::open(void* handle) { checked(handle, PLIX10_CALL(open)(handle), true); }

void Plix10Library::close(void* handle) { checked(handle, PLIX10_CALL(close)(handle), true); }

std::string Plix10Library::getVersionString() {
  const char* version = PLIX10_CALL(get_version_string)();
  // Building a std::string from a null pointer is undefined, so a null version becomes empty text.
  return version ? version : "";
}

int Plix10Library::create(void** handle) { return PLIX10_CALL(create)(handle); }

// The 0 is the wrapper's own and says nothing about the driver's outcome.
int Plix10Library::destroy(void** handle) {
  PLIX10_CALL(destroy)(handle);
  return 0;
}

int Plix10Library::setSettings(void* handle, const std::wstring& settings) {
  return PLIX10_CALL(set_settings)(handle, settings.c_str());
}

int Plix10Library::setSingleSetting(void* handle, const std::wstring& key, const std::wstring& value) {
  PLIX10_CALL(set_single_setting)(handle, key.c_str(), value.c_str());
  return 0;
}

bool Plix10Library::isOpened(void* handle) { return PLIX10_CALL(is_opened)(handle) != 0; }

int Plix10Library::errorCode(void* handle) { return PLIX10_CALL(error_code)(handle); }

void Plix10Library::setParam(void* handle, int id, bool value) {
  PLIX10_CALL(set_param_bool)(handle, id, value ? 1 : 0);
}

void Plix10Library::setParam(void* handle, int id, int value) {
  // The driver's integer is unsigned: -1 travels as 4294967295, and the cast in getParamInt brings
  // back -1.
  PLIX10_CALL(set_param_int)(handle, id, static_cast<unsigned int>(value));
}

void Plix10Library::setParam(void* handle, int id, double value) { PLIX10_CALL(set_param_double)(handle, id, value); }

// Callers must pass a std::wstring, not a bare L"..." literal: a pointer converts to bool more
// readily than to a class, so the bool overload would be chosen.
void Plix10Library::setParam(void* handle, int id, const std::wstring& value) {
  PLIX10_CALL(set_param_str)(handle, id, value.c_str());
}

void Plix10Library::setParam(void* handle, int id, const std::vector<unsigned char>& value) {
  PLIX10_CALL(set_param_bytearray)(handle, id, value.data(), static_cast<int>(value.size()));
}

void Plix10Library::setParam(void* handle, int id, int year, int month, int day, int hour, int minute, int second) {
  PLIX10_CALL(set_param_datetime)(handle, id, year, month, day, hour, minute, second);
}

bool Plix10Library::getParamBool(void* handle, int id) { return PLIX10_CALL(get_param_bool)(handle, id) != 0; }

int Plix10Library::getParamInt(void* handle, int id) {
  return static_cast<int>(PLIX10_CALL(get_param_int)(handle, id));
}

double Plix10Library::getParamDouble(void* handle, int id) { return PLIX10_CALL(get_param_double)(handle, id); }

void Plix10Library::getParamDateTime(void* handle, int id, int& year, int& month, int& day, int& hour, int& minute,
                                     int& second) {
  PLIX10_CALL(get_param_datetime)(handle, id, &year, &month, &day, &hour, &minute, &second);
}

int Plix10Library::writeLog(const std::wstring& tag, int level, const std::wstring& message) {
  return PLIX10_CALL(log_write)(tag.c_str(), level, message.c_str());
}

std::wstring Plix10Library::getParamStr(void* handle, int id) {
  // Taking the slot first makes an unloaded library throw before a buffer is made. The lambda may
  // capture by reference because it runs only within the readText call.
  auto read = PLIX10_CALL(get_param_str);
  return readText(kParamTextCapacity, [&](wchar_t* buffer, int size) { return read(handle, id, buffer, size); });
}

std::wstring Plix10Library::errorDescription(void* handle) {
  auto read = PLIX10_CALL(error_description);
  return readText(kErrorTextCapacity, [&](wchar_t* buffer, int size) { return read(handle, buffer, size); });
}

std::wstring Plix10Library::getSettings(void* handle) {
  auto read = PLIX10_CALL(get_settings);
  return readText(kSettingsCapacity, [&](wchar_t* buffer, int size) { return read(handle, buffer, size); });
}

std::wstring Plix10Library::getSingleSetting(void* handle, const std::wstring& key) {
  auto read = PLIX10_CALL(get_single_setting);
  return readText(kSingleSettingCapacity,
                  [&](wchar_t* buffer, int size) { return read(handle, key.c_str(), buffer, size); });
}

std::vector<unsigned char> Plix10Library::getParamByteArray(void* handle, int id) {
  auto read = PLIX10_CALL(get_param_bytearray);
  std::vector<unsigned char> buffer(kByteArrayCapacity, 0);
  // Bytes may include zeros, so the returned size and not a terminator marks the end. With room
  // for 128, a value of 200 bytes is read again at exactly 200.
  int size = read(handle, id, buffer.data(), kByteArrayCapacity);
  if (size > kByteArrayCapacity) {
    buffer.assign(static_cast<size_t>(size), 0);
    size = read(handle, id, buffer.data(), size);
  }
  // A negative size (an invalid handle) is an empty value; a second answer
  // that grew again is cut to the room there is.
  if (size < 0) size = 0;
  buffer.resize(std::min(static_cast<size_t>(size), buffer.size()));
  return buffer;
}

std::string Plix10Library::getParamDateTimeAsString(void* handle, int id) {
  // Zeros make a call that fills nothing come out as "0000-00-00T00:00:00" instead of stray
  // numbers.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  getParamDateTime(handle, id, year, month, day, hour, minute, second);
  // Room for the 19 characters of "2026-12-07T09:05:00" and the terminator; snprintf cuts anything
  // longer.
  char text[20] = {};
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

}  // namespace Quen::Component1C::FiscalPrinter
