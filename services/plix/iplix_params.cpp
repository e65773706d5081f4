// The typed setters: one entry family per kind of parameter list.
#include "services/plix/iplix.h"
#include "services/plix/wide_text.h"

namespace Plix10::Services::Plix {

// Picks the plain, non-printable or user entry of one value kind; a family
// whose entry the library lacks is skipped, never called.
#define PLIX_FAMILY_ENTRY(family, kind)                                                      \
  (family == ParamFamily::plain          ? functions_.libplix_set_param_##kind               \
   : family == ParamFamily::nonPrintable ? functions_.libplix_set_non_printable_param_##kind \
                                         : functions_.libplix_set_user_param_##kind)

void IPlix::setBool(ParamFamily family, int id, bool value) {
  if (auto entry = PLIX_FAMILY_ENTRY(family, bool)) entry(nativePointer_, id, value ? 1 : 0);
}

void IPlix::setInt(ParamFamily family, int id, std::uint32_t value) {
  if (auto entry = PLIX_FAMILY_ENTRY(family, int)) entry(nativePointer_, id, value);
}

void IPlix::setDouble(ParamFamily family, int id, double value) {
  if (auto entry = PLIX_FAMILY_ENTRY(family, double)) entry(nativePointer_, id, value);
}

void IPlix::setString(ParamFamily family, int id, std::string_view value) {
  if (auto entry = PLIX_FAMILY_ENTRY(family, str)) entry(nativePointer_, id, StringToWcharT(value).c_str());
}

void IPlix::setBytes(ParamFamily family, int id, const std::uint8_t* bytes, std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    invalidParameterValue("of " + std::to_string(size) + " bytes");
  // An empty string still passes a valid address, with length 0.
  static const std::uint8_t none = 0;
  if (auto entry = PLIX_FAMILY_ENTRY(family, bytearray))
    entry(nativePointer_, id, size ? bytes : &none, static_cast<int>(size));
}

void IPlix::setDateTime(ParamFamily family, int id, const ZonedTime& value) {
  const CivilFields f = civilFields(value);
  if (auto entry = PLIX_FAMILY_ENTRY(family, datetime)) entry(nativePointer_, id, f[0], f[1], f[2], f[3], f[4], f[5]);
}

#undef PLIX_FAMILY_ENTRY

}  // namespace Plix10::Services::Plix
