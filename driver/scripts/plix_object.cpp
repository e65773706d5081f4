/*
 * Builds the global Plix object through which scripts reach one device handle. createPlixObject
 * registers the natives, the device operations and the constants, and stores the handle under a
 * hidden key, from which handleOf fetches it at the start of a native. Natives take their
 * arguments from the engine first and leave the work that may throw C++ exceptions to noexcept
 * helpers. An engine error may leave a function without running destructors, and a C++ exception
 * must not pass through the engine, so such a helper reports failure by its return value, and
 * where it pushes a value it leaves an error value on the stack for the native to throw. The ok,
 * error and result natives also need a global Result constructor to exist when they are called.
 */
#include "driver/scripts/plix_object.h"

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/scripts/engine_calls.h"
#include "driver/utils/encodings.h"
#include "driver/utils/hex_text.h"
#include "driver/utils/number.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Scripts {

namespace {

// A hidden symbol is a key that script code cannot form, so a script can neither read nor replace
// the handle pointer.
constexpr const char* kNative = DUK_HIDDEN_SYMBOL("native");
// Bit in the third argument of the setters; scripts get it as Plix.IGNORE_IF_EMPTY.
constexpr int kIgnoreIfEmpty = 1;

// A null text marks a number constant; otherwise the text counts and the number is ignored.
struct Constant {
  const char* name;
  double number;
  const wchar_t* text;
};

// The identifier serves twice, as the name that scripts see and as the value, so the two cannot
// drift apart.
#define PLIX_NUMBER_CONSTANT(name) {#name, static_cast<double>(name), nullptr},
#define PLIX_TEXT_CONSTANT(name) {#name, 0, name},
const Constant kConstants[] = {
#include "driver/scripts/plix_constants.inc"
};
#undef PLIX_NUMBER_CONSTANT
#undef PLIX_TEXT_CONSTANT

// A row's position in the array below is also the magic number of its native, which is how
// plixDeviceOperation knows what to call.
struct DeviceOperation {
  const char* name;
  int (*call)(libplix_handle);
};

#define PLIX_DEVICE_OPERATION(name, function) {#name, function},
const DeviceOperation kDeviceOperations[] = {
#include "driver/scripts/plix_device_operations.inc"
};
#undef PLIX_DEVICE_OPERATION

// The UTF-8 texts of the text constants, made once.
const std::vector<std::string>& constantTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    // Number constants get an empty string as a placeholder, so that the texts keep the same index
    // as kConstants.
    for (const Constant& constant : kConstants)
      made.push_back(constant.text ? Utils::Encodings::wstr_to_utf8(constant.text) : std::string());
    return made;
  }();
  return texts;
}

// May throw, so its callers run it inside a try block. They pass the result on as a
// zero-terminated string, which ends at the first zero character whatever the size was.
std::wstring wide(const char* text, size_t size) {
  return Utils::Encodings::to_wchar(std::string(text, size), Utils::Encodings::Utf8);
}

// The handle of the Plix object the native was called on; a native taken
// off the object finds none and throws.
void* handleOf(duk_context* context) {
  // The stack is left as it was found, because the natives address their arguments and pushed
  // values by fixed index.
  duk_push_this(context);
  void* handle = nullptr;
  if (duk_is_object(context, -1)) {
    duk_get_prop_string(context, -1, kNative);
    // A missing property is pushed as undefined, for which the engine returns a null pointer, so
    // it ends in the same error as a wrong `this`.
    handle = duk_get_pointer(context, -1);
    duk_pop(context);
  }
  duk_pop(context);
  if (!handle) duk_error(context, DUK_ERR_TYPE_ERROR, "Plix native called without Plix");
  return handle;
}

// Two-pass reads of the C interface's texts, pushed as UTF-8. 1 with the text
// on the stack, -1 with an error value there.
template <typename Read>
int pushWideRead(duk_context* context, int firstSize, Read read) noexcept {
  // `read` fills the buffer and returns the size it needs. With a first size of 128 and a text
  // needing 300, the first call reports 300, the buffer grows to 300 and the second call fetches
  // the whole text; a shorter text takes one call.
  try {
    std::vector<wchar_t> buffer(static_cast<size_t>(firstSize), L'\0');
    int needed = read(buffer.data(), static_cast<int>(buffer.size()));
    if (needed > static_cast<int>(buffer.size())) {
      buffer.assign(static_cast<size_t>(needed), L'\0');
      read(buffer.data(), static_cast<int>(buffer.size()));
    }
    // The text ends at the first zero or at the end of the buffer, so the scan stays in bounds
    // even if no terminator was written.
    size_t length = 0;
    while (length < buffer.size() && buffer[length] != L'\0') ++length;
    return pushTextProtected(context, Utils::Encodings::wstr_to_utf8(std::wstring(buffer.data(), length))) ? 1 : -1;
  } catch (...) {
    duk_push_error_object(context, DUK_ERR_ERROR, "out of memory");
    return -1;
  }
}

// Throwing is left to this point, after the helper has returned and its buffers are freed; the
// error value is on top of the stack by then.
duk_ret_t finishPush(duk_context* context, int outcome) {
  if (outcome < 0) return duk_throw(context);
  return 1;
}

// Calls `new Result(code, description, a, b)`, where the last two come from resultIndex and the
// slot after it. The indexes must count from the bottom of the stack, since the pushes here would
// shift indexes counted from the top.
duk_ret_t construct(duk_context* context, duk_idx_t codeIndex, duk_idx_t descriptionIndex, duk_idx_t resultIndex) {
  duk_get_global_string(context, "Result");
  duk_dup(context, codeIndex);
  duk_dup(context, descriptionIndex);
  duk_dup(context, resultIndex);
  duk_dup(context, resultIndex + 1);
  duk_new(context, 4);
  return 1;
}

duk_ret_t plixOk(duk_context* context) {
  handleOf(context);
  duk_push_int(context, 0);
  duk_push_string(context, "Ошибок нет");
  // The native is registered with two arguments, so these fill slots 0 and 1 whether the script
  // passed them or not, and the code and text just pushed are at 2 and 3.
  return construct(context, 2, 3, 0);
}

duk_ret_t plixError(duk_context* context) {
  void* handle = handleOf(context);
  // Reads the handle's last error without resetting it, so a script can still ask for the code
  // afterwards.
  duk_push_int(context, libplix_error_code(handle));
  const int pushed = pushWideRead(
      context, 128, [&](wchar_t* buffer, int size) { return libplix_error_description(handle, buffer, size); });
  if (pushed < 0) return duk_throw(context);
  return construct(context, 2, 3, 0);
}

int pushDefaultText(duk_context* context, int code) noexcept {
  try {
    return pushTextProtected(context, Utils::Encodings::wstr_to_utf8(FiscalPrinter::defaultErrorText(code))) ? 1 : -1;
  } catch (...) {
    duk_push_error_object(context, DUK_ERR_ERROR, "out of memory");
    return -1;
  }
}

duk_ret_t plixResult(duk_context* context) {
  handleOf(context);
  // Refuses values that are not numbers, such as the string "5", which duk_to_int would convert
  // without complaint.
  duk_require_number(context, 0);
  const int code = duk_to_int(context, 0);
  // Without a description the default text for the code is used; an empty string counts as a
  // description and is kept.
  if (duk_is_null_or_undefined(context, 1)) {
    if (pushDefaultText(context, code) < 0) return duk_throw(context);
    // Moves the default text into the description's slot, which removes it from the top and leaves
    // the two result arguments at 2 and 3.
    duk_replace(context, 1);
  }
  return construct(context, 0, 1, 2);
}

duk_ret_t plixRaise(duk_context* context) {
  void* handle = handleOf(context);
  // Does nothing while the handle has no error, so a script can call it after an operation without
  // checking the code first.
  if (libplix_error_code(handle) == 0) return 0;
  const int pushed = pushWideRead(
      context, 128, [&](wchar_t* buffer, int size) { return libplix_error_description(handle, buffer, size); });
  if (pushed < 0) return duk_throw(context);
  // The text goes through "%s" so that a percent sign in it is not taken as a format. It belongs
  // to the engine by now, not to a C++ buffer.
  return duk_error(context, DUK_ERR_EVAL_ERROR, "%s", duk_get_string(context, -1));
}

duk_ret_t plixVersion(duk_context* context) {
  handleOf(context);
  duk_push_string(context, libplix_get_version_string());
  return 1;
}

duk_ret_t plixErrorCode(duk_context* context) {
  duk_push_int(context, libplix_error_code(handleOf(context)));
  return 1;
}

duk_ret_t plixResetError(duk_context* context) {
  libplix_reset_error(handleOf(context));
  return 0;
}

duk_ret_t plixErrorDescription(duk_context* context) {
  void* handle = handleOf(context);
  return finishPush(context, pushWideRead(context, 128, [&](wchar_t* buffer, int size) {
                      return libplix_error_description(handle, buffer, size);
                    }));
}

duk_ret_t plixErrorRecommendation(duk_context* context) {
  void* handle = handleOf(context);
  return finishPush(context, pushWideRead(context, 128, [&](wchar_t* buffer, int size) {
                      return libplix_error_recommendation(handle, buffer, size);
                    }));
}

duk_ret_t plixGetSettings(duk_context* context) {
  void* handle = handleOf(context);
  return finishPush(context, pushWideRead(context, 128, [&](wchar_t* buffer, int size) {
                      return libplix_get_settings(handle, buffer, size);
                    }));
}

duk_ret_t plixGetSingleSetting(duk_context* context) {
  void* handle = handleOf(context);
  duk_size_t size = 0;
  // The pointer refers to the engine's own string and stays valid while the argument is on the
  // stack.
  const char* name = duk_require_lstring(context, 0, &size);
  return finishPush(context, pushWideRead(context, 128, [&](wchar_t* buffer, int capacity) {
                      // The name is converted inside the callback, so a failure of the conversion
                      // is caught by pushWideRead.
                      return libplix_get_single_setting(handle, wide(name, size).c_str(), buffer, capacity);
                    }));
}

// The value a setter hands to the C interface, read from the engine first.
struct SetValue {
  // Holds plain values and borrowed pointers and owns nothing, so an engine error raised while it
  // is being filled leaves nothing to free. Nothing means that no setter is called.
  enum Kind { Nothing, Bytes, Number, Text, Boolean, DateTime } kind = Nothing;
  const void* bytes = nullptr;
  duk_size_t size = 0;
  double number = 0;
  const char* text = nullptr;
  bool boolean = false;
  std::tm fields{};
};

// 0, or -1 when the C++ side failed (nothing to report to the script).
int setParameter(void* handle, int list, int id, const SetValue& value) noexcept {
  try {
    using Bytes = const unsigned char*;
    switch (value.kind) {
      case SetValue::Nothing:
        break;
      case SetValue::Bytes:
        // The list number picks the setter family here and in the cases below; a number other than
        // 0, 1 or 2 would set nothing.
        if (list == 0)
          libplix_set_param_bytearray(handle, id, static_cast<Bytes>(value.bytes), static_cast<int>(value.size));
        if (list == 1)
          libplix_set_non_printable_param_bytearray(handle, id, static_cast<Bytes>(value.bytes),
                                                    static_cast<int>(value.size));
        if (list == 2)
          libplix_set_user_param_bytearray(handle, id, static_cast<Bytes>(value.bytes), static_cast<int>(value.size));
        break;
      case SetValue::Number:
        // Script numbers go over as doubles even when they are whole.
        if (list == 0) libplix_set_param_double(handle, id, value.number);
        if (list == 1) libplix_set_non_printable_param_double(handle, id, value.number);
        if (list == 2) libplix_set_user_param_double(handle, id, value.number);
        break;
      case SetValue::Text: {
        const std::wstring text = wide(value.text, value.size);
        if (list == 0) libplix_set_param_str(handle, id, text.c_str());
        if (list == 1) libplix_set_non_printable_param_str(handle, id, text.c_str());
        if (list == 2) libplix_set_user_param_str(handle, id, text.c_str());
        break;
      }
      case SetValue::Boolean:
        if (list == 0) libplix_set_param_bool(handle, id, value.boolean);
        if (list == 1) libplix_set_non_printable_param_bool(handle, id, value.boolean);
        if (list == 2) libplix_set_user_param_bool(handle, id, value.boolean);
        break;
      case SetValue::DateTime: {
        // std::tm counts years from 1900 and months from 0, hence the additions: 14 November 2023
        // is held as year 123 and month 10.
        const std::tm& t = value.fields;
        if (list == 0)
          libplix_set_param_datetime(handle, id, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                                     t.tm_sec);
        if (list == 1)
          libplix_set_non_printable_param_datetime(handle, id, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                                   t.tm_min, t.tm_sec);
        if (list == 2)
          libplix_set_user_param_datetime(handle, id, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                                          t.tm_sec);
        break;
      }
    }
    return 0;
  } catch (...) {
    return -1;
  }
}

// Which list the setter writes: 0 input, 1 input not printed, 2 user.
duk_ret_t plixSetParam(duk_context* context) {
  void* handle = handleOf(context);
  // The three setter names share this function and differ only in the magic number that
  // createPlixObject gave them.
  const int list = duk_get_current_magic(context);
  duk_require_number(context, 0);
  const int id = duk_to_int(context, 0);
  // A missing third argument counts as 0. Only the lowest bit is tested, so 3 sets the flag and 2
  // does not.
  const bool ignoreIfEmpty = (duk_get_int_default(context, 2, 0) & kIgnoreIfEmpty) != 0;
  SetValue value;
  // Must come before the object branch: typed arrays are objects too and would be refused there
  // for not being a Date.
  if (duk_is_buffer_data(context, 1)) {
    value.bytes = duk_get_buffer_data(context, 1, &value.size);
    if (value.size > 0 || !ignoreIfEmpty) value.kind = SetValue::Bytes;
  } else if (duk_is_number(context, 1)) {
    // The flag does not apply to numbers and booleans: 0 and false are values, not empty ones, and
    // are set.
    value.kind = SetValue::Number;
    value.number = duk_get_number(context, 1);
  } else if (duk_is_string(context, 1)) {
    value.text = duk_get_lstring(context, 1, &value.size);
    if (value.size > 0 || !ignoreIfEmpty) value.kind = SetValue::Text;
  } else if (duk_is_boolean(context, 1)) {
    value.kind = SetValue::Boolean;
    value.boolean = duk_get_boolean(context, 1) != 0;
  } else if (duk_is_object(context, 1)) {
    if (!duk_get_global_string(context, "Date"))
      return duk_error(context, DUK_ERR_EVAL_ERROR, "Не удалось найти класс \"Date\"");
    // An object that is not a Date is refused even with the flag, which excuses only empty texts,
    // empty buffers and missing values.
    if (!duk_instanceof(context, 1, -1))
      return duk_error(context, DUK_ERR_TYPE_ERROR, "Неподдерживаемый тип параметра");
    duk_pop(context);
    duk_get_prop_string(context, 1, "valueOf");
    // duk_call_method expects the function and then its `this` value, so the date itself is pushed
    // as `this`.
    duk_dup(context, 1);
    duk_call_method(context, 0);
    const double milliseconds = duk_get_number(context, -1);
    duk_pop(context);
    // Fractions of a second are dropped: 1700000000999 milliseconds give 1700000000 seconds.
    const time_t seconds = static_cast<time_t>(milliseconds / 1000);
    // NaN is the one number unequal to itself, and an invalid Date yields it. The calendar fields
    // are taken in UTC, which plixGetParamDateTime relies on when it converts back.
    if (milliseconds != milliseconds || !gmtime_r(&seconds, &value.fields))
      return duk_error(context, DUK_ERR_TYPE_ERROR, "Неверная дата и/или время");
    value.kind = SetValue::DateTime;
  } else if (!ignoreIfEmpty) {
    // Null and undefined arrive here: an error without the flag, while with it the parameter is
    // simply not set.
    return duk_error(context, DUK_ERR_TYPE_ERROR, "Неподдерживаемый тип параметра");
  }
  setParameter(handle, list, id, value);
  return 0;
}

int requireId(duk_context* context) {
  // A numeric string is an error rather than being converted, so a mistyped id raises a script
  // error before the C interface is asked.
  duk_require_number(context, 0);
  return duk_to_int(context, 0);
}

duk_ret_t plixGetParamBool(duk_context* context) {
  void* handle = handleOf(context);
  duk_push_boolean(context, libplix_get_param_bool(handle, requireId(context)) != 0);
  return 1;
}

duk_ret_t plixGetParamInt(duk_context* context) {
  void* handle = handleOf(context);
  // Keeps the low 32 bits and reads them as unsigned, so a bit pattern of all ones reaches the
  // script as 4294967295 and not as -1. A double holds the whole range exactly.
  duk_push_number(context,
                  static_cast<double>(static_cast<uint32_t>(libplix_get_param_int(handle, requireId(context)))));
  return 1;
}

duk_ret_t plixGetParamDouble(duk_context* context) {
  void* handle = handleOf(context);
  duk_push_number(context, libplix_get_param_double(handle, requireId(context)));
  return 1;
}

duk_ret_t plixGetParamString(duk_context* context) {
  void* handle = handleOf(context);
  const int id = requireId(context);
  return finishPush(context, pushWideRead(context, 256, [&](wchar_t* buffer, int size) {
                      return libplix_get_param_str(handle, id, buffer, size);
                    }));
}

duk_ret_t plixGetParamDateTime(duk_context* context) {
  void* handle = handleOf(context);
  const int id = requireId(context);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  libplix_get_param_datetime(handle, id, &year, &month, &day, &hour, &minute, &second);
  std::tm fields{};
  // Undoes the offsets that setParameter adds: std::tm wants years since 1900 and months from 0.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // timegm reads the fields as UTC, the inverse of gmtime_r in the setter, so the computer's time
  // zone does not shift the value.
  const double seconds = static_cast<double>(timegm(&fields));
  // A script may have deleted or replaced the global Date.
  duk_get_global_string(context, "Date");
  // Date takes milliseconds: 1700000000 seconds become 1700000000000, which a double still holds
  // exactly.
  duk_push_number(context, seconds * 1000);
  // The protected form of `new` leaves the error on the stack instead of raising it, so the line
  // below can add its text to a message of its own.
  if (duk_pnew(context, 1) == DUK_EXEC_SUCCESS) return 1;
  return duk_error(context, DUK_ERR_EVAL_ERROR, "Не удалось создать объект Date: %s", duk_safe_to_string(context, -1));
}

// 1 with a fixed buffer of exactly the reported length pushed, -1 with an error.
int pushByteArray(duk_context* context, void* handle, int id) noexcept {
  try {
    std::vector<unsigned char> bytes(128, 0);
    int size = libplix_get_param_bytearray(handle, id, bytes.data(), static_cast<int>(bytes.size()));
    // Same two passes as for texts: an array of 200 bytes reports 200 against the first 128, and
    // the second call reads it in full.
    if (size > static_cast<int>(bytes.size())) {
      bytes.assign(static_cast<size_t>(size), 0);
      size = libplix_get_param_bytearray(handle, id, bytes.data(), static_cast<int>(bytes.size()));
    }
    // Trims the buffer to the reported length, so 5 bytes give 5 and not 128; a negative size
    // counts as an empty array.
    bytes.resize(static_cast<size_t>(size < 0 ? 0 : size));
    // duk_safe_call hands its callback a single untyped pointer, so the vector travels through
    // this small struct.
    struct Push {
      const std::vector<unsigned char>* bytes;
    } push{&bytes};
    // Allocating the engine buffer can raise an engine error. Caught here, it becomes the -1
    // result, and the vector above is destroyed in the normal way. Success or failure, one value
    // is left on the stack.
    return duk_safe_call(
               context,
               [](duk_context* inner, void* data) -> duk_ret_t {
                 const auto& source = *static_cast<Push*>(data)->bytes;
                 void* target = duk_push_fixed_buffer(inner, source.size());
                 // An empty vector may have a null data pointer, which memcpy must not be given.
                 if (!source.empty()) std::memcpy(target, source.data(), source.size());
                 return 1;
               },
               &push, 0, 1) == DUK_EXEC_SUCCESS
               ? 1
               : -1;
  } catch (...) {
    duk_push_error_object(context, DUK_ERR_ERROR, "out of memory");
    return -1;
  }
}

duk_ret_t plixGetParamByteArray(duk_context* context) {
  void* handle = handleOf(context);
  return finishPush(context, pushByteArray(context, handle, requireId(context)));
}

duk_ret_t plixIsParamAvailable(duk_context* context) {
  void* handle = handleOf(context);
  // A negative return counts as not available, so the script sees a plain false.
  duk_push_boolean(context, libplix_is_param_available(handle, requireId(context)) > 0);
  return 1;
}

// The message's text form: -1 when the C++ side failed.
int writeLog(void* handle, const char* tag, int level, const char* text, size_t size) noexcept {
  try {
    return libplix_log_write_ex(handle, wide(tag, std::char_traits<char>::length(tag)).c_str(), level,
                                wide(text, size).c_str());
  } catch (...) {
    return -1;
  }
}

int logNumber(void* handle, const char* tag, int level, double number) noexcept {
  try {
    const std::string text = Utils::Number::fromDouble(number).toString();
    return writeLog(handle, tag, level, text.data(), text.size());
  } catch (...) {
    return -1;
  }
}

int logBytes(void* handle, const char* tag, int level, const void* bytes, size_t size) noexcept {
  try {
    // An empty array gets a visible marker, as it would otherwise log an empty line; 13 is the
    // length of that text.
    if (size == 0) return writeLog(handle, tag, level, "[empty Array]", 13);
    const std::string text = Utils::Encodings::wstr_to_utf8(
        Utils::StringUtils::arrayToString(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size), L" "));
    return writeLog(handle, tag, level, text.data(), text.size());
  } catch (...) {
    return -1;
  }
}

duk_ret_t plixLogWrite(duk_context* context) {
  void* handle = handleOf(context);
  const char* tag = duk_require_string(context, 0);
  duk_require_number(context, 1);
  const int level = duk_to_int(context, 1);
  int written = -1;
  duk_size_t size = 0;
  // Null and undefined are logged as words. Had they reached the last branch, undefined would have
  // no JSON form and would log as an empty text.
  if (duk_is_null(context, 2)) {
    written = writeLog(handle, tag, level, "(null)", 6);
  } else if (duk_is_undefined(context, 2)) {
    written = writeLog(handle, tag, level, "(undefined)", 11);
  } else if (duk_is_string(context, 2)) {
    const char* text = duk_get_lstring(context, 2, &size);
    written = writeLog(handle, tag, level, text, size);
  } else if (duk_is_number(context, 2)) {
    written = logNumber(handle, tag, level, duk_get_number(context, 2));
  } else if (duk_is_boolean(context, 2)) {
    written = writeLog(handle, tag, level, duk_get_boolean(context, 2) ? "1" : "0", 1);
  } else if (duk_is_buffer_data(context, 2)) {
    const void* bytes = duk_get_buffer_data(context, 2, &size);
    written = logBytes(handle, tag, level, bytes, size);
  } else {
    // Encoding replaces the value in place, so it works on a copy and the script's argument stays
    // as it was.
    duk_dup(context, 2);
    // Gives null for values without a JSON form, such as functions, which are then logged as an
    // empty text. An object that refers to itself raises an engine error here, while no C++ object
    // is waiting to be destroyed.
    const char* json = duk_json_encode(context, -1);
    written = writeLog(handle, tag, level, json ? json : "", json ? std::char_traits<char>::length(json) : 0);
  }
  duk_push_int(context, written);
  return 1;
}

int changeLabel(void* handle, const char* label, size_t size) noexcept {
  try {
    return libplix_change_label(handle, wide(label, size).c_str());
  } catch (...) {
    return -1;
  }
}

duk_ret_t plixChangeLabel(duk_context* context) {
  void* handle = handleOf(context);
  duk_size_t size = 0;
  const char* label = duk_require_lstring(context, 0, &size);
  duk_push_int(context, changeLabel(handle, label, size));
  return 1;
}

// The device object is called without the C interface's shield: it may throw,
// or be missing (no detector yet). Nothing may reach the engine; the scripts
// ignore the outcome.
void switchAutoCliche(void* handle, bool on) noexcept {
  try {
    // The cast is unchecked: the pointer given to createPlixObject must be a FiscalPrinterHandle.
    auto* fiscalHandle = static_cast<FiscalPrinter::FiscalPrinterHandle*>(handle);
    FiscalPrinter::FiscalPrinter* device = fiscalHandle->impl();
    if (!device) return;
    if (on) {
      device->enableAutoCliche();
    } else {
      device->disableAutoCliche();
    }
  } catch (...) {
  }
}

duk_ret_t plixEnableAutoCliche(duk_context* context) {
  switchAutoCliche(handleOf(context), true);
  return 0;
}

duk_ret_t plixDisableAutoCliche(duk_context* context) {
  switchAutoCliche(handleOf(context), false);
  return 0;
}

int callDeviceOperation(int index, void* handle) noexcept {
  try {
    // The index is not checked; it is right because createPlixObject sets it from the same array.
    return kDeviceOperations[index].call(handle);
  } catch (...) {
    return -1;  // the C interface shields its callers; this is a last guard
  }
}

duk_ret_t plixDeviceOperation(duk_context* context) {
  void* handle = handleOf(context);
  duk_push_int(context, callDeviceOperation(duk_get_current_magic(context), handle));
  return 1;
}

// Expects the target object on top of the stack and leaves it there. `arguments` fixes the number
// of slots: the engine fills missing arguments with undefined and drops extra ones, which the
// fixed indexes in the natives depend on. The engine stores the magic number in 16 signed bits.
void putNative(duk_context* context, const char* name, duk_c_function native, duk_idx_t arguments, int magic = 0) {
  duk_push_c_function(context, native, arguments);
  duk_set_magic(context, -1, magic);
  duk_put_prop_string(context, -2, name);
}

// The value must be on top of the stack with the object under it. Clearing the enumerable flag
// also keeps the constants out of a script's for-in loop over Plix.
void defineConstant(duk_context* context, const char* name) {
  defineValue(context, name,
              DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
}

// Every environment's Plix holds the constants as its own properties: a
// script can neither redefine nor delete them, nor find them elsewhere.
void defineConstants(duk_context* context) {
  duk_push_int(context, kIgnoreIfEmpty);
  defineConstant(context, "IGNORE_IF_EMPTY");
  const auto& texts = constantTexts();
  // One index serves both arrays, which works because constantTexts has an entry for number
  // constants too.
  for (size_t i = 0; i < std::size(kConstants); ++i) {
    if (kConstants[i].text) {
      duk_push_lstring(context, texts[i].data(), texts[i].size());
    } else {
      duk_push_number(context, kConstants[i].number);
    }
    defineConstant(context, kConstants[i].name);
  }
}

}  // namespace

// Counts the included rows; IGNORE_IF_EMPTY is defined apart from them and is not part of the
// number.
size_t plixHeaderConstantCount() { return std::size(kConstants); }

// Run it inside a protected call, since the engine calls here can raise errors. The handle is
// stored as a bare pointer and is not owned, so it must stay valid for as long as scripts can use
// the object.
void createPlixObject(duk_context* context, void* handle, bool withDeviceSettings) {
  duk_push_object(context);
  putNative(context, "ok", plixOk, 2);
  putNative(context, "error", plixError, 2);
  putNative(context, "result", plixResult, 4);
  putNative(context, "raise", plixRaise, 0);
  putNative(context, "version", plixVersion, 0);
  putNative(context, "getSingleSetting", plixGetSingleSetting, 1);
  putNative(context, "getSettings", plixGetSettings, 0);
  // From here three names share one native; the last number selects the input, not printed or user
  // list.
  putNative(context, "setParam", plixSetParam, 3, 0);
  putNative(context, "setNonPrintableParam", plixSetParam, 3, 1);
  putNative(context, "setUserParam", plixSetParam, 3, 2);
  putNative(context, "getParamBool", plixGetParamBool, 1);
  putNative(context, "getParamInt", plixGetParamInt, 1);
  putNative(context, "getParamDouble", plixGetParamDouble, 1);
  putNative(context, "getParamString", plixGetParamString, 1);
  putNative(context, "getParamDateTime", plixGetParamDateTime, 1);
  putNative(context, "getParamByteArray", plixGetParamByteArray, 1);
  putNative(context, "isParamAvailable", plixIsParamAvailable, 1);
  putNative(context, "errorCode", plixErrorCode, 0);
  putNative(context, "errorDescription", plixErrorDescription, 0);
  putNative(context, "errorRecommendation", plixErrorRecommendation, 0);
  putNative(context, "resetError", plixResetError, 0);
  putNative(context, "logWrite", plixLogWrite, 3);
  putNative(context, "changeLabel", plixChangeLabel, 1);
  putNative(context, "enableAutoCliche", plixEnableAutoCliche, 0);
  putNative(context, "disableAutoCliche", plixDisableAutoCliche, 0);
  for (size_t i = 0; i < std::size(kDeviceOperations); ++i) {
    const char* name = kDeviceOperations[i].name;
    const bool deviceSetting =
        std::string_view(name) == "readDeviceSetting" || std::string_view(name) == "writeDeviceSetting";
    // Without the permission these two names are left out altogether, so a script finds undefined
    // there instead of a function that fails.
    if (deviceSetting && !withDeviceSettings) continue;
    // The magic number is the position in the full array, so skipped rows do not shift the
    // operations after them.
    putNative(context, name, plixDeviceOperation, 1, static_cast<int>(i));
  }

  defineConstants(context);
  duk_push_pointer(context, handle);
  duk_put_prop_string(context, -2, kNative);
  // Takes the finished object off the stack, leaving the stack as it was on entry, and replaces an
  // earlier global Plix if there was one.
  duk_put_global_string(context, "Plix");
}

}  // namespace Plix10::Scripts
