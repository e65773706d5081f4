// Standard base64 with padding, as the service programs' peers (and Go's
// encoding/base64.StdEncoding) write it. Decoding refuses what Go refuses,
// with Go's message, because stored records and wire values were written by
// such peers and are read back here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/error.h"

namespace Plix10::Services {

std::string base64Encode(const uint8_t* data, size_t size);
inline std::string base64Encode(std::string_view bytes) {
  return base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The bytes, or "illegal base64 data at input byte N". Line ends are skipped
// as Go skips them.
Result<std::string> base64Decode(std::string_view text);

}  // namespace Plix10::Services
