/*
 * Hands text and property definitions to the Duktape engine and turns its stack traces into wide
 * text for the driver, keeping no state of its own between calls.
 */
#include "driver/scripts/engine_calls.h"

#include "driver/utils/encodings.h"

namespace Plix10::Scripts {

namespace {

// `data` points at the caller's string, which lives outside the protected call, so an unwinding
// push skips no destructor here.
duk_ret_t pushText(duk_context* context, void* data) {
  const auto& text = *static_cast<const std::string*>(data);
  duk_push_lstring(context, text.data(), text.size());
  return 1;
}

// The text of a C string the engine owns; copied before anything else runs.
std::wstring wide(const char* text) {
  return Utils::Encodings::to_wchar(text ? std::string(text) : std::string(), Utils::Encodings::Utf8);
}

}  // namespace

bool pushTextProtected(duk_context* context, const std::string& text) {
  return duk_safe_call(context, pushText, const_cast<std::string*>(&text), 0, 1) == DUK_EXEC_SUCCESS;
}

void defineValue(duk_context* context, const char* name, duk_uint_t attributes) {
  duk_push_string(context, name);
  // Turns [object, value, name] into [object, name, value], the order duk_def_prop needs, with the
  // object at -3.
  duk_insert(context, -2);
  duk_def_prop(context, -3, DUK_DEFPROP_HAVE_VALUE | attributes);
}

std::wstring cleanStackTrace(const char* trace) {
  const std::wstring text = wide(trace);
  static const std::wstring kInternal = L"internal";
  std::wstring kept;
  size_t start = 0;
  bool first = true;
  // `<=` gives an empty text, or the end after a trailing newline, one pass as an empty line.
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    const bool engineFrame = line.size() >= kInternal.size() &&
                             line.compare(line.size() - kInternal.size(), kInternal.size(), kInternal) == 0;
    if (!engineFrame) {
      // Tests a flag, not `kept.empty()`, because the first kept line may itself be empty.
      if (!first) kept += L'\n';
      kept += line;
      first = false;
    }
    start = end + 1;
  }
  return kept;
}

}  // namespace Plix10::Scripts
