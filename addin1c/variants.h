// Method parameters read from the host's variants, and the variants built for
// the values the add-in returns. A getter decides by the type code alone and
// refuses every code it does not list.
#pragma once

#include <string>

#include "addin1c/nativeapi/memory_manager.h"
#include "addin1c/nativeapi/types.h"

namespace Quen::Component1C::Utils {

// Pointers travel as an unsigned integer of their own width.
constexpr TYPEVAR kPointerVariantType = sizeof(void*) == 8 ? VTYPE_UI8 : VTYPE_UI4;

std::wstring getString(tVariant* v);
int getInt(tVariant* v);
double getDouble(tVariant* v);
bool getBool(tVariant* v);
void* getPtr(tVariant* v);

tVariant setInt(int value);
tVariant setInt64(long long value);
tVariant setDouble(double value);
tVariant setBool(bool value);
tVariant setPtr(void* value);
tVariant setString(IMemoryManager* memory, const std::wstring& s);

}  // namespace Quen::Component1C::Utils
