// Values of the register's current registration, by fiscal tag, as the
// fiscal storage holds them. Each is read once and kept until the cache is
// forgotten (the registration changes only through storage operations).
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/ffd_version.h"
#include "driver/utils/conversions.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr int kRegistrationParamsNoMoreData = 123;

constexpr unsigned kTagRegistrationNumber = 1037;
constexpr unsigned kTagUserVatin = 1018;
constexpr unsigned kTagFfdVersion = 1209;

constexpr uint8_t kFnRegistrationResult = 0x43;
constexpr uint8_t kFnRegistrationParameter = 0x44;
constexpr int kRegistrationResultTimeout = 20000;

// Byte 37 of the registration result holds the tax systems, byte 38 the
// work-mode bits.
constexpr int kTaxSystemsByte = 37;
constexpr int kWorkModeByte = 38;

// A storage that has no record of these six tags still has their values
// in the registration result.
struct ResultFallback {
  unsigned tag;
  int byte;
  int bit;  // -1: the whole byte
};
constexpr ResultFallback kResultFallbacks[] = {
    {1062, kTaxSystemsByte, -1}, {1056, kWorkModeByte, 0}, {1002, kWorkModeByte, 1},
    {1001, kWorkModeByte, 2},    {1109, kWorkModeByte, 3}, {1110, kWorkModeByte, 4},
};

const ResultFallback* fallbackOf(unsigned tag) {
  for (const auto& fallback : kResultFallbacks) {
    if (fallback.tag == tag) return &fallback;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Utils::FNArrayProperty> Quen50FiscalPrinter::getRegistrationParam(unsigned tag) {
  // Lookup and store under the exchange lock, so that two threads sharing
  // the device cannot both fill the same entry.
  Utils::Threading::ScopedMutex guard(queryMutex_);
  auto& cache = queryCache_.registrationParams;
  auto result = [&cache, tag] {
    return std::make_unique<Utils::FNArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, cache.at(tag));
  };
  if (cache.count(tag)) return result();

  if (tag == kTagRegistrationNumber || tag == kTagUserVatin) {
    // "31" answers both at once, as the register's own texts.
    const Fields answer = queryFiscal('3', '1');
    requireFields(answer, 2);
    const Utils::CmdBuf number = Utils::CmdBuf::fromString(textField(answer, 0), Utils::Encodings::Utf8);
    const Utils::CmdBuf vatin = Utils::CmdBuf::fromString(textField(answer, 1), Utils::Encodings::Utf8);
    cache[kTagRegistrationNumber] = number;
    cache[kTagUserVatin] = vatin;
    return result();
  }

  const uint8_t registration = static_cast<uint8_t>(numberField(queryFiscal('3', '2'), 0));
  const Utils::CmdBuf request(
      std::vector<uint8_t>{registration, static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>((tag >> 8) & 0xFF)});
  Fields answer;
  try {
    answer = queryFiscal(kStoragePassThrough, kFnRegistrationParameter, {request});
  } catch (const Utils::Exception& error) {
    const ResultFallback* fallback = fallbackOf(tag);
    if (error.code() != kRegistrationParamsNoMoreData || !fallback) throw;
    const Fields registrationResult =
        queryFiscal(kStoragePassThrough, kFnRegistrationResult, {Utils::CmdBuf(std::vector<uint8_t>{registration})},
                    kRegistrationResultTimeout);
    requireFields(registrationResult, 1);
    const uint8_t byte = registrationResult[0][fallback->byte];
    const uint8_t value = fallback->bit < 0 ? byte : static_cast<uint8_t>((byte >> fallback->bit) & 1);
    cache[tag] = Utils::CmdBuf(std::vector<uint8_t>{value});
    return result();
  }

  // The storage answers a registration tag with its record; an answer
  // without one is kept out of the cache, so the next use asks again.
  const std::vector<Utils::TLV> records = Utils::TLV::decode(answer.empty() ? Utils::CmdBuf() : answer[0]);
  if (records.empty()) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
  const Utils::CmdBuf& value = records.front().value;
  if (tag == kTagFfdVersion) {
    // The storage's code 1 to 4 is kept as the driver's version number.
    if (value.empty()) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
    const int version = ffdVersionFromCode(Utils::StringUtils::toWString(value[0]));
    cache[tag] = Utils::CmdBuf(std::vector<uint8_t>{static_cast<uint8_t>(version)});
  } else {
    cache[tag] = value;
  }
  return result();
}

}  // namespace Plix10::FiscalPrinter::Quen
