// Built-in script texts never change while the process runs: each is
// compiled once, dumped as bytecode and loaded into every new heap, which is
// far cheaper than compiling again. Only bytecode this process made from its
// own texts is ever loaded (the engine does not validate bytecode), never
// anything from a file or a caller.
#pragma once

#include <duktape.h>

namespace Plix10::Scripts {

// Pushes the function compiled from the built-in `source` with `fileName`
// and the compile flags, from the cache when it is on. `key` names the text
// for the life of the process. Engine code: call inside a protected call.
void pushBuiltInFunction(duk_context* context, const char* key, const char* source, const char* fileName,
                         duk_uint_t compileFlags);

// On unless the environment has PLIX_SCRIPT_CACHE=off; off compiles every
// text afresh, with the same behaviour.
void setBytecodeCacheEnabled(bool enabled);
bool bytecodeCacheEnabled();

}  // namespace Plix10::Scripts
