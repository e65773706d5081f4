#include "driver/utils/reg_exp.h"

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/guarded_heap.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils {

namespace {

constexpr const char* kScript =
    "function regex(reggie, str) {\n"
    "    return new RegExp(reggie).test(str)\n"
    "}";

// Plain values only: the engine may jump over the frame that fills them.
struct Match {
  const std::string* pattern;
  const std::string* subject;
  bool failed = false;
  bool matched = false;
  const char* errorText = nullptr;  // owned by the heap's value stack
};

void (*testHook)(duk_context*) = nullptr;

void runMatch(duk_context* context, void* data) {
  auto& match = *static_cast<Match*>(data);
  if (testHook) testHook(context);
  if (duk_peval_string(context, kScript) != 0) {
    match.failed = true;
    match.errorText = duk_safe_to_string(context, -1);
    return;
  }
  duk_pop(context);
  duk_get_global_string(context, "regex");
  duk_push_lstring(context, match.pattern->data(), match.pattern->size());
  duk_push_lstring(context, match.subject->data(), match.subject->size());
  if (duk_pcall(context, 2) != DUK_EXEC_SUCCESS) {
    match.failed = true;
    match.errorText = duk_safe_to_string(context, -1);
    return;
  }
  match.matched = duk_get_boolean(context, -1) != 0;
  duk_pop(context);
}

[[noreturn]] void fail(const std::string& text) {
  throw Exception(
      6, StringUtils::format(L"Ошибка регулярного выражения: %ls", Encodings::to_wchar(text, Encodings::Utf8).c_str()));
}

}  // namespace

void setRegExpTestHook(void (*hook)(duk_context*)) { testHook = hook; }

bool RegExp::match(const std::string& pattern, const std::string& subject) {
  // The heap is destroyed on every way out, except after a fatal engine error,
  // when it is abandoned (see GuardedHeap).
  GuardedHeap heap("FiscalPrinter");
  if (!heap.context()) throw Exception(6, L"Ошибка регулярного выражения: нет памяти");

  Match match{&pattern, &subject};
  if (!heap.enter(runMatch, &match)) fail(heap.fatalMessage());
  if (match.failed) fail(match.errorText ? match.errorText : "");
  return match.matched;
}

}  // namespace Plix10::Utils
