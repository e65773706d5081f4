#include "addin1c/android/java_text.h"

#include "driver/platform/java_strings.h"

namespace Quen::Component1C::FiscalPrinter::Android {

// The driver's bridge already joins the pairs; the add-in reads Java text
// the same way.
std::wstring js2ws(jstring text, bool deleteLocalRef) { return Plix10::Utils::Java::js2ws(text, deleteLocalRef); }

}  // namespace Quen::Component1C::FiscalPrinter::Android
