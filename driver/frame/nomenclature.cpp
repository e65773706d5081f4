/*
 * Builds a goods code from the input parameters and appends it to the output as one byte array.
 * formNomenclature reads the parameters and picks a builder by type: furCode makes RF plus the
 * mark, gtinCode makes DM, six bytes of GTIN and the serial number. Both pass their text through
 * cp866. Bad input is reported by an exception before the append, so the output then stays as it
 * was.
 */
#include "driver/frame/nomenclature.h"

#include <memory>
#include <string>

#include "driver/frame/operation_inputs.h"
#include "driver/params/array_property.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

namespace {

constexpr int kInvalidSerialNumber = 87;
constexpr int kInvalidNomenclatureType = 192;
constexpr int kInvalidGtin = 193;
constexpr size_t kFurMarkLength = 20;
constexpr size_t kGtinLength = 14;
constexpr size_t kTobaccoSerialLength = 13;

Utils::CmdBuf cp866(const std::wstring& text) {
  const std::string bytes = Utils::Encodings::to_char(text, Utils::Encodings::Cp866);
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// False for empty text, so an empty GTIN is refused as not a number rather than for its length.
bool allDigits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

Utils::CmdBuf furCode(const Utils::Property* serial) {
  if (!serial) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SERIAL_NUMBER);
  const std::wstring mark = serial->asString();
  // Counted in characters of the wide text, before the conversion to CP866.
  if (mark.size() != kFurMarkLength) throw Utils::Exception(kInvalidSerialNumber, L"Длина КиЗ не равна 20 символам");
  Utils::CmdBuf code;
  code.push_back('R');
  code.push_back('F');
  return code + cp866(mark);
}

Utils::CmdBuf gtinCode(int type, const Utils::Property* serial, const Utils::Property* gtinParam) {
  // Checked before the GTIN, so when both are missing the error names the serial number.
  if (!serial) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SERIAL_NUMBER);
  if (!gtinParam) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_GTIN);
  const std::wstring gtin = gtinParam->asString();
  if (!allDigits(gtin)) throw Utils::Exception(kInvalidGtin, L"GTIN не число");
  if (gtin.size() != kGtinLength) throw Utils::Exception(kInvalidGtin, L"Длина GTIN не равна 14 символам");

  // Fourteen digits stay below 10^14, which fits the six bytes.
  const uint64_t value = std::stoull(gtin);
  Utils::CmdBuf code;
  code.push_back('D');
  code.push_back('M');
  // High byte first: 4601234567894 is 0x042F4EF3B2D6 and gives 04 2F 4E F3 B2 D6.
  for (int shift = 40; shift >= 0; shift -= 8) code.push_back(static_cast<uint8_t>(value >> shift));

  Utils::CmdBuf serialBytes = cp866(serial->asString());
  // Filling only lengthens: abc gets ten spaces, while a serial of 14 bytes is kept whole. Without
  // the size test, resize would cut it to 13.
  if (type == LIBPLIX_NT_TOBACCO && serialBytes.size() < kTobaccoSerialLength) {
    serialBytes.resize(kTobaccoSerialLength, ' ');
  }
  return code + serialBytes;
}

}  // namespace

void formNomenclature(const Utils::Properties& input, Utils::Properties& output) {
  const Utils::Property* typeParam = lastParam(input, LIBPLIX_PARAM_NOMENCLATURE_TYPE);
  const Utils::Property* gtin = lastParam(input, LIBPLIX_PARAM_GTIN);
  const Utils::Property* serial = lastParam(input, LIBPLIX_PARAM_SERIAL_NUMBER);
  if (!typeParam) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_NOMENCLATURE_TYPE);

  // Read unsigned, so a negative type is a large one and refused below.
  const uint32_t type = typeParam->asInteger();
  Utils::CmdBuf code;
  // Furs is type 0 and so also lies in the range up to shoes. It must be picked out first, or it
  // would be built as a GTIN code.
  if (type == LIBPLIX_NT_FURS) {
    code = furCode(serial);
  } else if (type > LIBPLIX_NT_SHOES) {
    throw Utils::Exception(kInvalidNomenclatureType, L"");
  } else {
    code = gtinCode(static_cast<int>(type), serial, gtin);
  }
  output.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, code));
}

}  // namespace Plix10::FiscalPrinter
