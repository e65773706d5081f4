/*
 * Moves values between the host's tVariant and C++ types. The getters go by vt, the tag that says
 * which member holds the value, and throw CriticalErrorException for a type they do not take;
 * getInt and getDouble also read numbers out of texts. The setters start from a zeroed variant,
 * fill the member that fits and set the matching tag. Only setString needs memory, which it gets
 * through the memory manager.
 */
#include "addin1c/variants.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "addin1c/errors.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/text_conversions.h"

namespace Quen::Component1C::Utils {

namespace {

using Errors::CriticalErrorException;

// Being noreturn, it lets a default branch end here without a return value.
[[noreturn]] void unsupportedType(const tVariant* v) {
  throw CriticalErrorException(L"Неподдерживаемый тип (" + fromIntegerW<int>(v->vt) + L")");
}

[[noreturn]] void notANumber() { throw CriticalErrorException(L"Не удалось параметр в число"); }

// The bytes of a narrow text: its count, else up to its zero byte.
std::string narrowBytes(const tVariant* v) {
  if (!v->pstrVal) return {};
  // With a count, zero bytes inside the text are kept; with count 0 the text must be
  // zero-terminated.
  if (v->strLen != 0) return std::string(v->pstrVal, v->strLen);
  return std::string(v->pstrVal);
}

// A length of 0 makes shortToWstr search for the terminator, and a null pointer gives the empty
// text.
std::wstring wideText(const tVariant* v) { return shortToWstr(v->pwstrVal, static_cast<int>(v->wstrLen)); }

// A floating value that no int holds has no defined conversion; it is
// refused like a text that holds no number.
int truncateToInt(double value) {
  // NaN must be caught here: it compares false with both limits and would pass the range check
  // below.
  if (!std::isfinite(value)) notANumber();
  // Cutting the fraction first lets 2147483647.9 through as 2147483647, while 2147483648.0 is
  // refused.
  double truncated = std::trunc(value);
  if (truncated < static_cast<double>(std::numeric_limits<int>::min()) ||
      truncated > static_cast<double>(std::numeric_limits<int>::max()))
    notANumber();
  return static_cast<int>(truncated);
}

template <class T>
T checked(T value, bool ok) {
  if (!ok) notANumber();
  return value;
}

}  // namespace

std::wstring getString(tVariant* v) {
  switch (v->vt) {
    case VTYPE_PSTR:
      return utf8ToWstr(narrowBytes(v));
    case VTYPE_PWSTR:
      return wideText(v);
    default:
      unsupportedType(v);
  }
}

int getInt(tVariant* v) {
  bool ok = false;
  switch (v->vt) {
    case VTYPE_I2:
      return v->int16Value;
    case VTYPE_I4:
    case VTYPE_INT:
      return v->int32Value;
    case VTYPE_I8:
      // Only the low 32 bits are kept, with no range check: 4294967297 gives 1.
      return static_cast<int>(static_cast<uint32_t>(v->int64Value));
    case VTYPE_I1:
      return v->int8Value;
    case VTYPE_UI1:
      return v->uint8Value;
    case VTYPE_R4:
      // A float widens to double exactly, so one check serves both floating types.
      return truncateToInt(v->floatValue);
    case VTYPE_R8:
      return truncateToInt(v->doubleValue);
    case VTYPE_PSTR: {
      int value = toInteger<int>(narrowBytes(v), &ok);
      return checked(value, ok);
    }
    case VTYPE_PWSTR: {
      int value = toIntegerW<int>(wideText(v), &ok);
      return checked(value, ok);
    }
    default:
      unsupportedType(v);
  }
}

double getDouble(tVariant* v) {
  bool ok = false;
  switch (v->vt) {
    case VTYPE_I2:
      return v->int16Value;
    case VTYPE_I4:
    case VTYPE_INT:
      return v->int32Value;
    case VTYPE_I8:
      // Beyond 2^53 a double cannot hold every integer: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(v->int64Value);
    case VTYPE_I1:
      return v->int8Value;
    case VTYPE_UI1:
      return v->uint8Value;
    case VTYPE_R4:
      return v->floatValue;
    case VTYPE_R8:
      return v->doubleValue;
    case VTYPE_PSTR: {
      double value = toInteger<double>(narrowBytes(v), &ok);
      return checked(value, ok);
    }
    case VTYPE_PWSTR: {
      double value = toIntegerW<double>(wideText(v), &ok);
      return checked(value, ok);
    }
    default:
      unsupportedType(v);
  }
}

bool getBool(tVariant* v) {
  // Numbers and texts are not taken as flags, even 0 and 1.
  if (v->vt != VTYPE_BOOL) unsupportedType(v);
  // Read as a byte: the host may store any non-zero value, which a bool
  // may not hold.
  return v->uint8Value != 0;
}

void* getPtr(tVariant* v) {
  if (v->vt != kPointerVariantType) unsupportedType(v);
  // The branch is chosen at compile time by the same constant as in setPtr, so both use the same
  // member.
  if constexpr (kPointerVariantType == VTYPE_UI8)
    return reinterpret_cast<void*>(static_cast<uintptr_t>(v->uint64Value));
  else
    return reinterpret_cast<void*>(static_cast<uintptr_t>(v->uint32Value));
}

tVariant setInt(int value) {
  tVariant v{};
  v.int32Value = value;
  v.vt = VTYPE_I4;
  return v;
}

tVariant setInt64(long long value) {
  tVariant v{};
  v.int64Value = value;
  v.vt = VTYPE_I8;
  return v;
}

tVariant setDouble(double value) {
  tVariant v{};
  v.doubleValue = value;
  v.vt = VTYPE_R8;
  return v;
}

tVariant setBool(bool value) {
  tVariant v{};
  v.boolValue = value;
  v.vt = VTYPE_BOOL;
  return v;
}

// Only the address is stored as a number; ownership of the object does not move with it.
tVariant setPtr(void* value) {
  tVariant v{};
  if constexpr (kPointerVariantType == VTYPE_UI8)
    v.uint64Value = reinterpret_cast<uintptr_t>(value);
  else
    v.uint32Value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  v.vt = kPointerVariantType;
  return v;
}

// An empty text, or a refused allocation, gives a VTYPE_PWSTR with a null pointer and length 0,
// which getString reads back as the empty text.
tVariant setString(IMemoryManager* memory, const std::wstring& s) { return wstrToShortAllocTVariant(memory, s); }

}  // namespace Quen::Component1C::Utils
