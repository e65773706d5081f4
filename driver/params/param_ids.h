// The LIBPLIX_PARAM_ ids as C++ constants, expanded from param_ids.inc.
#pragma once

#include <cstdint>

namespace Plix10::Params {

enum libplix_param : int32_t {
#define PLIX_PARAM_FIRST(id, name) LIBPLIX_PARAM_##name = id,
#define PLIX_PARAM(name) LIBPLIX_PARAM_##name,
#include "driver/params/param_ids.inc"
#undef PLIX_PARAM_FIRST
#undef PLIX_PARAM
};

// The family's range: only ids in it are looked up by name, every other id is
// shown by its number (fiscal tags such as 1008 are used as ids directly).
inline constexpr int32_t kFirstParamId = 65536;
inline constexpr int32_t kLastParamId = 66438;

}  // namespace Plix10::Params
