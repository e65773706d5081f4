// Matching of texts against regular expressions of the JavaScript dialect,
// run by the embedded script engine's own RegExp so that marking-code and GS1
// patterns behave exactly as ECMAScript defines them.
#pragma once

#include <string>

struct duk_hthread;

namespace Plix10::Utils {

class RegExp {
 public:
  // True when the pattern (no flags) matches anywhere in the subject; both
  // UTF-8. An invalid pattern throws driver error 6. Safe from any thread:
  // every call has an engine heap of its own.
  static bool match(const std::string& pattern, const std::string& subject);
};

// Tests only: runs before the match inside its guarded engine call, so that
// a test can force a fatal engine error there. Null removes it.
void setRegExpTestHook(void (*hook)(duk_hthread*));

}  // namespace Plix10::Utils
