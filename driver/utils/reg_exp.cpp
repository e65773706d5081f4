#include "driver/utils/reg_exp.h"

#include <duktape.h>

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils {

namespace {

constexpr const char* kScript =
    "function regex(reggie, str) {\n"
    "    return new RegExp(reggie).test(str)\n"
    "}";

// The heap is destroyed on every way out, the failing ones included.
class Heap {
 public:
  Heap() : context_(duk_create_heap_default()) {}
  ~Heap() {
    if (context_) duk_destroy_heap(context_);
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  duk_context* get() const { return context_; }

 private:
  duk_context* context_;
};

[[noreturn]] void fail(duk_context* context) {
  const std::string text = duk_safe_to_string(context, -1);
  throw Exception(6, StringUtils::format(L"Ошибка регулярного выражения: %ls",
                                         Encodings::to_wchar(text, Encodings::Utf8).c_str()));
}

}  // namespace

bool RegExp::match(const std::string& pattern, const std::string& subject) {
  Heap heap;
  duk_context* context = heap.get();
  if (!context) throw Exception(6, L"Ошибка регулярного выражения: нет памяти");

  if (duk_peval_string(context, kScript) != 0) fail(context);
  duk_pop(context);

  duk_get_global_string(context, "regex");
  duk_push_lstring(context, pattern.data(), pattern.size());
  duk_push_lstring(context, subject.data(), subject.size());
  if (duk_pcall(context, 2) != DUK_EXEC_SUCCESS) fail(context);
  const bool matched = duk_get_boolean(context, -1) != 0;
  duk_pop(context);
  return matched;
}

}  // namespace Plix10::Utils
