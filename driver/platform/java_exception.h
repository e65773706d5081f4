// The pending Java exception as text.
#pragma once

#include <string>

namespace Plix10::Utils::Java {

// The text of the pending exception's toString(), which is cleared; empty
// when none is pending (or without a machine).
std::wstring getException();

}  // namespace Plix10::Utils::Java
