// The enumeration constants of parameter values as C++ enums, expanded from
// param_enums.inc.
#pragma once

#include <cstdint>

namespace Plix10::Params {

#define PLIX_ENUM_BEGIN(id, type) enum type : int32_t {
#define PLIX_ENUM_BEGIN_SHIFTED(id, type, shift) enum type : int32_t {
#define PLIX_ENUM_AT(name, value) LIBPLIX_##name = value,
#define PLIX_ENUM(name) LIBPLIX_##name,
#define PLIX_ENUM_END(type) \
  }                         \
  ;
#include "driver/params/param_enums.inc"
#undef PLIX_ENUM_BEGIN
#undef PLIX_ENUM_BEGIN_SHIFTED
#undef PLIX_ENUM_AT
#undef PLIX_ENUM
#undef PLIX_ENUM_END

// Where the firmware types sit in the name table: the log adds this to every
// value it names for the firmware flash.
inline constexpr int32_t kFirmwareFlashOffset = 1000;

}  // namespace Plix10::Params
