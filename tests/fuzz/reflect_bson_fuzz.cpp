// The BSON body of a reflection call, as the remote connection delivers it,
// handed to the call's reader on a handle that is never opened: the body is
// read, the method it names runs (those that need a register refuse), and
// the answer must be a valid document again. Opening is left out: it would
// reach for ports and hosts named by the input. A file the body carries goes
// to a temporary file, and the driver's home is the scratch folder.
#include <cstdint>
#include <cstring>

#include <bson/bson.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/reflect_call.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/exception.h"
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
  Plix10::Utils::CmdBuf answer;
  try {
    Plix10::Utils::Reflect::callMethod(handle, Plix10::Utils::CmdBuf(data, size), answer);
  } catch (const Plix10::Utils::Exception&) {
    // A body that is no document, an unknown method or the method's own error.
  }
  if (!answer.empty()) {
    bson_t document;
    size_t errorOffset = 0;
    if (!bson_init_static(&document, answer.constData(), answer.size()) ||
        !bson_validate(&document, BSON_VALIDATE_NONE, &errorOffset))
      Plix10::Fuzz::fail("the answer is a valid document");
  }
  return 0;
}
