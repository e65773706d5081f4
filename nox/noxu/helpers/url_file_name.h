// The file name a download address ends with.
#pragma once

#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Nox::Noxu::Helpers {

// The path of an address, with its escapes decoded, or the parse error
// ("invalid URL escape \"%zz\"", a control character).
Plix10::Services::Result<std::string> urlPath(std::string_view address);

// The last "/"-separated segment of the address's decoded path; empty when
// the path is empty or ends with "/". An address that does not parse gives
// empty text and the line "Ошибка при парсинге URL: <error>" on standard
// output. The name comes from outside: callers check it before joining it
// into a path.
std::string GetFileNameFromURL(std::string_view address);

}  // namespace Nox::Noxu::Helpers
