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

// The cached function pushed: true; false with nothing pushed when it is not
// cached yet or the cache is off. Engine code.
bool pushCachedFunction(duk_context* context, const char* key);
// Keeps the bytecode of the function on the stack top under `key` (the first
// one stays) when the cache is on; the stack is left as it was. Engine code.
void cacheFunction(duk_context* context, const char* key);

// A key for a built-in text, made from its address (stable for the process)
// and a letter for the way it is compiled; no allocation, so engine code may
// keep it in its frame.
using BuiltInKey = char[40];
void builtInKey(BuiltInKey& key, char way, const char* text);

// On unless the environment has PLIX_SCRIPT_CACHE=off; off compiles every
// text afresh, with the same behaviour.
void setBytecodeCacheEnabled(bool enabled);
bool bytecodeCacheEnabled();

}  // namespace Plix10::Scripts
