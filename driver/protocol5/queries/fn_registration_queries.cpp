// The fiscal-storage query's data types over the registration: the current
// registration as fiscal tags, and one tag's raw value with its type and
// name from the tag table.
#include "driver/capi/libplix10.h"
#include "driver/frame/tag_info.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/ffd_version.h"
#include "driver/protocol5/queries/fn_query_data.h"
#include "driver/utils/conversions.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace FnAnswer;

namespace {

constexpr int kRegistrationNoMoreData = 123;
constexpr uint8_t kFnRegistrationResult = 0x43;
constexpr uint8_t kFnRegistrationParameter = 0x44;
constexpr int kRegistrationResultTimeout = 20000;
// Status flag: the storage is not in fiscal mode, so it holds no
// registration to read.
constexpr uint32_t kFnNotFiscalFlag = 0x20;

constexpr unsigned kTextTags[] = {1017, 1048, 1009, 1187, 1117, 1036, 1046, 1060};
constexpr unsigned kBooleanTags[] = {1002, 1221, 1110, 1056, 1001, 1108, 1207, 1109, 1193, 1126};
constexpr unsigned kByteTags[] = {1057, 1062};
constexpr unsigned kRegistrationFfdVersionTag = 1209;

// Registration result bytes: tax systems, work mode, extended work mode.
constexpr int kTaxSystemsByte = 37;
constexpr int kWorkModeByte = 38;
constexpr int kExtendedModeByte = 39;

struct ResultBit {
  int bit;
  int id;
};
constexpr ResultBit kWorkModeBits[] = {{0, 1056}, {1, 1002}, {2, 1001}, {3, 1109}, {4, 1110}, {5, 1108}};
constexpr ResultBit kWorkModeBits12[] = {{6, LIBPLIX_PARAM_CATERING}, {7, LIBPLIX_PARAM_WHOLESALE}};
constexpr ResultBit kExtendedBits11[] = {{0, 1207}, {1, 1193}, {2, 1126}, {3, 1221}};
constexpr ResultBit kExtendedBits12[] = {{4, LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS},
                                         {5, LIBPLIX_PARAM_PAWN_SHOP_ACTIVITY},
                                         {6, LIBPLIX_PARAM_INSURANCE_ACTIVITY},
                                         {7, LIBPLIX_PARAM_VENDING}};

Utils::CmdBuf parameterRequest(uint8_t registration, unsigned tag) {
  return Utils::CmdBuf(
      std::vector<uint8_t>{registration, static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>((tag >> 8) & 0xFF)});
}

// The value of the storage's first record for the tag; empty when the
// storage holds none ("no data" from the storage means just that).
Utils::CmdBuf storedValue(Quen50FiscalPrinter& device, uint8_t registration, unsigned tag) {
  Utils::CmdBuf answer;
  try {
    answer = device.runFNCommand(kFnRegistrationParameter, parameterRequest(registration, tag));
  } catch (const Utils::Exception& error) {
    if (error.code() != kRegistrationNoMoreData) throw;
    return {};
  }
  const std::vector<Utils::TLV> records = Utils::TLV::decode(answer);
  return records.empty() ? Utils::CmdBuf() : records.front().value;
}

template <size_t N>
void fillGaps(const Utils::CmdBuf& result, int byte, const ResultBit (&bits)[N], Output& out) {
  for (const ResultBit& bit : bits) {
    if (!out.has(bit.id)) out.boolean(bit.id, bitAt(result, byte, bit.bit));
  }
}

}  // namespace

void fnRegistrationInfo(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields identity = queryFiscalText(device, "31");
  out.text(1037, Utils::StringUtils::trim(fieldText(identity, 0), true, true, L" "));
  out.text(1018, fieldText(identity, 1));
  if (device.doGetStatusBytes().flags & kFnNotFiscalFlag) return;

  const uint8_t registration = static_cast<uint8_t>(fieldNumber(queryFiscalText(device, "32"), 0));
  for (unsigned tag : kTextTags) {
    const Utils::CmdBuf value = storedValue(device, registration, tag);
    if (!value.empty()) {
      out.text(static_cast<int>(tag),
               Utils::StringUtils::trim(value.asString(device.getAttributesEncoding()), true, true, L" "));
    }
  }
  for (unsigned tag : kBooleanTags) {
    const Utils::CmdBuf value = storedValue(device, registration, tag);
    if (!value.empty()) out.boolean(static_cast<int>(tag), value[0] == 1);
  }
  for (unsigned tag : kByteTags) {
    const Utils::CmdBuf value = storedValue(device, registration, tag);
    if (!value.empty()) out.integer(static_cast<int>(tag), value[0]);
  }
  int version = kFfdUnknown;
  const Utils::CmdBuf ffd = storedValue(device, registration, kRegistrationFfdVersionTag);
  if (!ffd.empty()) {
    version = ffdVersionFromCode(Utils::StringUtils::toWString(ffd[0]));
    out.integer(static_cast<int>(kRegistrationFfdVersionTag), static_cast<uint32_t>(version));
  }

  // The registration result fills only what the stored tags left open.
  const Utils::CmdBuf result = device.runFNCommand(
      kFnRegistrationResult, Utils::CmdBuf(std::vector<uint8_t>{registration}), kRegistrationResultTimeout);
  if (!out.has(1062)) out.integer(1062, result[kTaxSystemsByte]);
  fillGaps(result, kWorkModeByte, kWorkModeBits, out);
  if (version > 119) fillGaps(result, kWorkModeByte, kWorkModeBits12, out);
  if (version > 109) fillGaps(result, kExtendedModeByte, kExtendedBits11, out);
  if (version > 119) fillGaps(result, kExtendedModeByte, kExtendedBits12, out);
}

void fnRegistrationTlv(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const uint32_t registration = inputs.require(LIBPLIX_PARAM_REGISTRATION_NUMBER).asInteger();
  const unsigned tag = inputs.require(LIBPLIX_PARAM_TAG_NUMBER).asInteger();
  const Utils::CmdBuf answer =
      device.runFNCommand(kFnRegistrationParameter, parameterRequest(static_cast<uint8_t>(registration), tag));
  const std::vector<Utils::TLV> records = Utils::TLV::decode(answer);
  // The storage answers a registration tag with a record or refuses; an
  // answer without one is damaged.
  if (records.empty()) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
  const Utils::TLV& record = records.front();
  out.fnBytes(LIBPLIX_PARAM_TAG_VALUE, record.value);
  const TagInfo& info = tagInfo(record.tag);
  out.integer(LIBPLIX_PARAM_TAG_TYPE, static_cast<uint32_t>(info.type));
  out.text(LIBPLIX_PARAM_TAG_NAME, info.name);
}

}  // namespace Plix10::FiscalPrinter::Quen
