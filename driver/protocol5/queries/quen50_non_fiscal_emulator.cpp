#include "driver/protocol5/queries/quen50_non_fiscal_emulator.h"

#include <memory>
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/tag_info.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/last_property.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr uint32_t kNoFiscalStorageFlag = 0x40;
constexpr uint32_t kEmulatorFiscalFlag = 0x02;
constexpr uint32_t kLastEmulatedType = 24;
constexpr time_t kFirstDayOfStorage = 1490054400;  // 2017-03-21 00:00:00 UTC
constexpr time_t kRegistrationTime = 1722520800;   // 2024-08-01 14:00:00 UTC
constexpr time_t kValidUntil = 1754056800;         // 2025-08-01 14:00:00 UTC
constexpr uint32_t kFfd11 = 110;

// Every emulated value is printable and not a user value.
struct Output {
  Utils::Properties& out;
  void integer(int32_t id, uint32_t value) { out.append(std::make_unique<Utils::IntegerProperty>(id, value)); }
  void flag(int32_t id, bool value) { out.append(std::make_unique<Utils::BoolProperty>(id, value)); }
  void time(int32_t id, time_t value) { out.append(std::make_unique<Utils::DateTimeProperty>(id, value)); }
  void text(int32_t id, const std::wstring& value) { out.append(std::make_unique<Utils::StringProperty>(id, value)); }
};

uint32_t ffdOfByte(uint8_t value) {
  switch (value) {
    case 1:
      return 100;
    case 2:
      return 105;
    case 4:
      return 120;
    default:
      return kFfd11;
  }
}

const int kTextTags[] = {1060, 1009, 1017, 1018, 1046, 1048, 1117, 1187, 1037, 1036};
const int kFlagTags[] = {1001, 1057, 1002, 1056, 1108, 1109, 1110, 1126, 1193, 1207};

}  // namespace

Quen50NonFiscalEmulator::Quen50NonFiscalEmulator(Quen50FiscalPrinter* device) : device_(device) {
  for (int tag : kFlagTags) registration_[tag] = Utils::CmdBuf(std::vector<uint8_t>{0x00});
  registration_[1209] = Utils::CmdBuf(std::vector<uint8_t>{0x03});
  registration_[1062] = Utils::CmdBuf(std::vector<uint8_t>{0x37});
  const std::pair<int, const wchar_t*> texts[] = {
      {1060, L"www.nalog.gov.ru"},
      {1009, L"Адрес расчетов"},
      {1017, L"112233445573"},
      {1018, L"112233445573"},
      {1046, L"ОФД"},
      {1048, L"Пользователь"},
      {1117, L"kkt@example.ru"},
      {1187, L"Место расчетов"},
      {1037, L"0000000001007644"},
      {1036, L"0"},
  };
  for (const auto& [tag, text] : texts) registration_[tag] = Utils::CmdBuf::fromString(text, Utils::Encodings::Cp866);
}

bool Quen50NonFiscalEmulator::isAvailable() {
  const uint32_t flags = device_->doGetStatusBytes().flags;
  return (flags & kNoFiscalStorageFlag) != 0 && (flags & kEmulatorFiscalFlag) == 0;
}

bool Quen50NonFiscalEmulator::answerQuery(const Utils::Properties& in, Utils::Properties& out,
                                          const Utils::Properties&) {
  if (!isAvailable()) return false;
  const Utils::Property* typeValue = lastProperty(in, LIBPLIX_PARAM_FN_DATA_TYPE);
  if (typeValue == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_FN_DATA_TYPE);
  const uint32_t type = typeValue->asInteger();
  if (type > kLastEmulatedType) return false;
  Output put{out};
  switch (type) {
    case LIBPLIX_FNDT_TAG_VALUE:
    case LIBPLIX_FNDT_REGISTRATION_TLV:
      return appendTagValue(in, out);
    case LIBPLIX_FNDT_OFD_EXCHANGE_STATUS:
      put.integer(LIBPLIX_PARAM_OFD_EXCHANGE_STATUS, 1);
      put.flag(LIBPLIX_PARAM_OFD_MESSAGE_READ, false);
      put.integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 0);
      put.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 0);
      put.time(LIBPLIX_PARAM_DATE_TIME, kFirstDayOfStorage);
      return true;
    case LIBPLIX_FNDT_FN_INFO:
      put.integer(LIBPLIX_PARAM_FN_FLAGS, 0);
      put.integer(LIBPLIX_PARAM_FN_STATE, LIBPLIX_FNS_FISCAL_MODE);
      for (int32_t id :
           {LIBPLIX_PARAM_FN_NEED_REPLACEMENT, LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED, LIBPLIX_PARAM_FN_MEMORY_OVERFLOW,
            LIBPLIX_PARAM_FN_OFD_TIMEOUT, LIBPLIX_PARAM_FN_CRITICAL_ERROR}) {
        put.flag(id, false);
      }
      put.text(LIBPLIX_PARAM_SERIAL_NUMBER, L"0000000000000000");
      put.text(LIBPLIX_PARAM_FN_VERSION, L"?");
      put.integer(LIBPLIX_PARAM_FN_TYPE, LIBPLIX_FNT_RELEASE);
      put.text(LIBPLIX_PARAM_FN_EXECUTION, L"");
      put.flag(LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI, false);
      return true;
    case LIBPLIX_FNDT_LAST_REGISTRATION:
      put.integer(LIBPLIX_PARAM_REGISTRATIONS_COUNT, 1);
      put.time(LIBPLIX_PARAM_DATE_TIME, kRegistrationTime);
      put.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 1);
      return true;
    case LIBPLIX_FNDT_SHIFT:
      put.integer(LIBPLIX_PARAM_SHIFT_NUMBER, 0);
      put.integer(LIBPLIX_PARAM_RECEIPT_NUMBER, 0);
      return true;
    case LIBPLIX_FNDT_FFD_VERSIONS:
      put.integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, kFfd11);
      put.integer(LIBPLIX_PARAM_FN_FFD_VERSION, kFfd11);
      put.integer(LIBPLIX_PARAM_FFD_VERSION, kFfd11);
      put.time(LIBPLIX_PARAM_DATE_TIME, kFirstDayOfStorage);
      put.integer(LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION, kFfd11);
      put.integer(LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION, kFfd11);
      put.integer(LIBPLIX_PARAM_VERSION, static_cast<uint32_t>(device_->getDeviceModel()));
      put.integer(LIBPLIX_PARAM_FN_MAX_FFD_VERSION, kFfd11);
      return true;
    case LIBPLIX_FNDT_VALIDITY:
      put.integer(LIBPLIX_PARAM_REGISTRATIONS_REMAIN, 11);
      put.integer(LIBPLIX_PARAM_REGISTRATIONS_COUNT, 1);
      put.time(LIBPLIX_PARAM_DATE_TIME, kValidUntil);
      return true;
    case LIBPLIX_FNDT_REG_INFO:
      appendRegistration(out);
      return true;
    case LIBPLIX_FNDT_ERRORS:
      appendErrors(out);
      return true;
    case LIBPLIX_FNDT_DOCUMENT_BY_NUMBER:
      if (lastProperty(in, LIBPLIX_PARAM_DOCUMENT_NUMBER) == nullptr) {
        throw Utils::NoRequiredParamException(LIBPLIX_PARAM_DOCUMENT_NUMBER);
      }
      // The emulator holds no documents: the register's own query answers.
      return false;
    case LIBPLIX_FNDT_ERROR_DETAIL:
      out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_FN_ERROR_DATA, Utils::CmdBuf()));
      return true;
    case LIBPLIX_FNDT_VALIDITY_DAYS:
      put.integer(LIBPLIX_PARAM_FN_DAYS_REMAIN, 500);
      return true;
    case LIBPLIX_FNDT_RECEIPT_SIZE:
      put.integer(LIBPLIX_PARAM_RECEIPT_SIZE, 2048);
      return true;
    default:
      return false;
  }
}

bool Quen50NonFiscalEmulator::appendTagValue(const Utils::Properties& in, Utils::Properties& out) const {
  const Utils::Property* tagValue = lastProperty(in, LIBPLIX_PARAM_TAG_NUMBER);
  if (tagValue == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TAG_NUMBER);
  const int tag = static_cast<int>(tagValue->asInteger());
  const auto found = registration_.find(tag);
  if (found == registration_.end()) return false;
  const TagInfo& info = tagInfo(tag);
  out.append(std::make_unique<Utils::FNArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, found->second));
  Output put{out};
  put.integer(LIBPLIX_PARAM_TAG_TYPE, static_cast<uint32_t>(info.type));
  put.text(LIBPLIX_PARAM_TAG_NAME, info.name ? info.name : L"");
  put.flag(LIBPLIX_PARAM_TAG_IS_COMPLEX, info.isComplex());
  put.flag(LIBPLIX_PARAM_TAG_IS_REPEATABLE, info.repeatable);
  return true;
}

void Quen50NonFiscalEmulator::appendRegistration(Utils::Properties& out) const {
  Output put{out};
  for (int tag : kTextTags) put.text(tag, registration_.at(tag).asString(Utils::Encodings::Cp866));
  put.integer(1062, registration_.at(1062)[0]);
  put.integer(1209, ffdOfByte(registration_.at(1209)[0]));
  for (int tag : kFlagTags) put.integer(tag, registration_.at(tag)[0]);
}

void Quen50NonFiscalEmulator::appendErrors(Utils::Properties& out) {
  // The clock is read first: a clock fault leaves the list untouched.
  const int32_t now = device_->doGetDateTime(false);
  Output put{out};
  put.time(LIBPLIX_PARAM_DATE_TIME, now);
  put.integer(LIBPLIX_PARAM_NETWORK_ERROR, 0);
  put.text(LIBPLIX_PARAM_NETWORK_ERROR_TEXT, networkErrorText_50(0));
  put.integer(LIBPLIX_PARAM_OFD_ERROR, 0);
  put.text(LIBPLIX_PARAM_OFD_ERROR_TEXT, ofdErrorText_50(0));
  put.integer(LIBPLIX_PARAM_FN_ERROR, 0);
  put.text(LIBPLIX_PARAM_FN_ERROR_TEXT, fnErrorText_50(0));
}

}  // namespace Plix10::FiscalPrinter::Quen
