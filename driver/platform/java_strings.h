// Text between the driver's wide strings and Java strings (UTF-16). A
// character above U+FFFF travels as a surrogate pair both ways, so journal
// lines, paths and bodies keep it.
#pragma once

#include <string>
#include <vector>

#include <jni.h>

namespace Plix10::Utils::Java {

// A new Java string (local reference), or null without a machine.
jstring ws2js(const std::wstring& text);
// The string's text; a null string is empty text. With deleteReference the
// caller's local reference to the string is deleted.
std::wstring js2ws(jstring text, bool deleteReference);

// The conversions themselves, without Java.
std::vector<jchar> wideToUtf16(const std::wstring& text);
std::wstring utf16ToWide(const jchar* units, size_t count);

}  // namespace Plix10::Utils::Java
