// Java strings as the add-in's wide strings.
#pragma once

#include <string>

#include <jni.h>

namespace Quen::Component1C::FiscalPrinter::Android {

// A null string is empty text. A valid surrogate pair becomes the one
// character it stands for: a lone surrogate would end the later UTF-8
// conversion of the whole text. With deleteLocalRef the caller's local
// reference is deleted.
std::wstring js2ws(jstring text, bool deleteLocalRef);

}  // namespace Quen::Component1C::FiscalPrinter::Android
