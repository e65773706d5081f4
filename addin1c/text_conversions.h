// Text between the 1C host (16-bit units), the add-in (wide strings) and the
// driver, JSON and XML (UTF-8). Every conversion works unit by unit: a
// surrogate pair is neither joined nor made, so where wide characters are
// 16 bits a character outside the basic plane ends a UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "addin1c/nativeapi/memory_manager.h"
#include "addin1c/nativeapi/types.h"

namespace Quen::Component1C::Utils {

// Host strings.
int shortGetLength(const unsigned short* s);
std::vector<uint16_t> wstrToShort(const wchar_t* s, int length);
std::wstring shortToWstr(const unsigned short* s, int length);
// A zero-terminated copy for the host, in the host's memory; the C heap
// serves only while no memory manager is set. Null for an empty text, or
// when no memory can be had.
WCHAR_T* wstrToShortAlloc(IMemoryManager* memory, const std::wstring& s, unsigned int* length);
tVariant wstrToShortAllocTVariant(IMemoryManager* memory, const std::wstring& s);

// UTF-8, written once over the wide character type: a 32-bit CharT holds one
// code point, a 16-bit CharT one unit.
template <class CharT>
std::string wideToUtf8(std::basic_string_view<CharT> s);
template <class CharT>
std::basic_string<CharT> utf8ToWide(std::string_view s);

std::string wstrToUtf8(const std::wstring& s);
std::wstring utf8ToWstr(const std::string& s);

// Single-byte code pages described by their upper half.
extern const wchar_t kCp866Table[128];
char wchar_to_char(wchar_t c, const wchar_t* table);
std::string wstrToCP866(const std::wstring& s);

}  // namespace Quen::Component1C::Utils
