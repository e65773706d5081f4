// The value records through which the 1C host and a native component talk:
// the host's 16-bit character and its variant. Written from the interface's
// description; the layout is checked against the real host on the target.
#pragma once

#include <cstdint>

// The host's character: one 16-bit unit, on every platform.
using WCHAR_T = uint16_t;

// Type codes of a variant; the host reads only the member its code names.
using TYPEVAR = uint16_t;

enum VariantType : TYPEVAR {
  VTYPE_EMPTY = 0,
  VTYPE_NULL = 1,
  VTYPE_I2 = 2,
  VTYPE_I4 = 3,
  VTYPE_R4 = 4,
  VTYPE_R8 = 5,
  VTYPE_DATE = 6,
  VTYPE_TM = 7,
  VTYPE_PSTR = 8,
  VTYPE_INTERFACE = 9,
  VTYPE_ERROR = 10,
  VTYPE_BOOL = 11,
  VTYPE_VARIANT = 12,
  VTYPE_I1 = 13,
  VTYPE_UI1 = 14,
  VTYPE_UI2 = 15,
  VTYPE_UI4 = 16,
  VTYPE_I8 = 17,
  VTYPE_UI8 = 18,
  VTYPE_INT = 19,
  VTYPE_UINT = 20,
  VTYPE_HRESULT = 21,
  VTYPE_PWSTR = 22,
};

// A value as the host hands it over: one member of the union, chosen by vt.
struct tVariant {
  union {
    int8_t int8Value;
    int16_t int16Value;
    int32_t int32Value;
    int intValue;
    uint8_t uint8Value;
    uint16_t uint16Value;
    uint32_t uint32Value;
    int64_t int64Value;
    uint64_t uint64Value;
    float floatValue;
    double doubleValue;
    bool boolValue;
    struct {
      char* pstrVal;
      uint32_t strLen;
    };
    struct {
      WCHAR_T* pwstrVal;
      uint32_t wstrLen;
    };
    // Room for the host's widest member (an interface pointer and its id).
    unsigned char storage[24];
  };
  uint32_t cbElements;
  TYPEVAR vt;
};
