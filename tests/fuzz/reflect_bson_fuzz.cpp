// The BSON body of a reflection call, as the remote connection delivers it,
// run on a handle that is never opened. Opening is left out: it would reach
// for ports and hosts named by the input. A file the body carries goes to a
// temporary file, and the driver's home is the scratch folder.
#include <bson/bson.h>

#include <cstdint>
#include <cstring>

#include "driver/capi/libplix10.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/shared_handle.h"

namespace {

bool opensConnection(const uint8_t* data, size_t size) {
  bson_t document;
  if (!bson_init_static(&document, data, size)) return false;
  bson_iter_t iterator;
  if (!bson_iter_init(&iterator, &document)) return false;
  bool opens = false;
  while (bson_iter_next(&iterator)) {
    if (std::strcmp(bson_iter_key(&iterator), "m") != 0 || !BSON_ITER_HOLDS_UTF8(&iterator)) continue;
    uint32_t length = 0;
    const char* name = bson_iter_utf8(&iterator, &length);
    // The reader takes the last "m"; any of them naming the opening is enough.
    static constexpr char kOpen[] = "libplix_open";
    if (length == sizeof kOpen - 1 && std::memcmp(name, kOpen, length) == 0) opens = true;
  }
  return opens;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (opensConnection(data, size)) return 0;
  const libplix_handle handle = Plix10::Fuzz::SharedHandle::get();
  if (handle == nullptr) return 0;
  // Every input starts from no parameters, whatever the last one left.
  libplix_reset_params(handle);
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_METHOD_DATA, data, static_cast<int>(size));
  libplix_reflection_call(handle);
  return 0;
}
