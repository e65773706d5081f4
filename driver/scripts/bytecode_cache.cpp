#include "driver/scripts/bytecode_cache.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Plix10::Scripts {

namespace {

// PLIX_SCRIPT_CACHE=off starts the process with the cache off (the tests
// run both ways).
bool enabledAtStart() {
  const char* value = std::getenv("PLIX_SCRIPT_CACHE");
  return !(value && std::string(value) == "off");
}

std::atomic<bool> enabled{enabledAtStart()};

struct Cache {
  std::mutex mutex;
  std::map<std::string, std::vector<char>> dumps;  // entries never change once made
};

Cache& cache() {
  static Cache* made = new Cache;  // used until the process ends
  return *made;
}

// The cached bytes, stable for the process; null when not cached yet.
const std::vector<char>* findDump(const char* key) noexcept {
  try {
    std::lock_guard<std::mutex> lock(cache().mutex);
    auto found = cache().dumps.find(key);
    return found == cache().dumps.end() ? nullptr : &found->second;
  } catch (...) {
    return nullptr;
  }
}

void storeDump(const char* key, const void* bytes, size_t size) noexcept {
  try {
    const char* begin = static_cast<const char*>(bytes);
    std::lock_guard<std::mutex> lock(cache().mutex);
    cache().dumps.emplace(key, std::vector<char>(begin, begin + size));  // the first one stays
  } catch (...) {
    // Not cached: the next heap compiles again.
  }
}

}  // namespace

void setBytecodeCacheEnabled(bool on) { enabled = on; }
bool bytecodeCacheEnabled() { return enabled; }

bool pushCachedFunction(duk_context* context, const char* key) {
  if (!enabled) return false;
  const std::vector<char>* dump = findDump(key);
  if (!dump) return false;
  // The bytes are read in place: a cached entry never changes or goes while
  // the process runs, and loading only reads them.
  duk_push_external_buffer(context);
  duk_config_buffer(context, -1, const_cast<char*>(dump->data()), dump->size());
  duk_load_function(context);
  return true;
}

void cacheFunction(duk_context* context, const char* key) {
  if (!enabled) return;
  duk_dup(context, -1);
  duk_dump_function(context);
  duk_size_t size = 0;
  const void* bytes = duk_get_buffer(context, -1, &size);
  storeDump(key, bytes, size);
  duk_pop(context);
}

void builtInKey(BuiltInKey& key, char way, const char* text) {
  std::snprintf(key, sizeof key, "%c%p", way, static_cast<const void*>(text));
}

void pushBuiltInFunction(duk_context* context, const char* key, const char* source, const char* fileName,
                         duk_uint_t compileFlags) {
  if (pushCachedFunction(context, key)) return;
  duk_push_string(context, source);
  duk_push_string(context, fileName);
  duk_compile(context, compileFlags);
  cacheFunction(context, key);
}

}  // namespace Plix10::Scripts
