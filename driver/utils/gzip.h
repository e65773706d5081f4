// gzip compression of whole files (the logger's rolled files).
#pragma once

#include <string>

namespace Plix10::Utils {

// Writes `target` as a gzip file of the bytes of `source` (an existing target
// is replaced). A source that cannot be opened creates no target; other
// failures leave whatever was written. Nothing is reported; the source stays.
void compressFile(const std::string& source, const std::string& target);

}  // namespace Plix10::Utils
