// Small helpers for talking to the engine from driver code. The engine
// unwinds by longjmp: a C++ object with a destructor must never be alive in a
// frame it unwinds over, so natives do their C++ work apart and hand plain
// values to the engine through these.
#pragma once

#include <string>

#include <duktape.h>

namespace Plix10::Scripts {

// Pushes the UTF-8 text inside a protected call: true with the string on the
// stack top, false with the engine's error value there instead.
bool pushTextProtected(duk_context* context, const std::string& text);

// Defines `name` on the object below the value on the stack top with that
// value and the flags (DUK_DEFPROP_ attribute bits); pops the value.
void defineValue(duk_context* context, const char* name, duk_uint_t attributes);

// A stack-trace text the engine made (UTF-8), as wide text without the
// engine's own frames: the lines that end with "internal" are dropped.
std::wstring cleanStackTrace(const char* trace);

}  // namespace Plix10::Scripts
