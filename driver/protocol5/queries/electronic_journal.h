// The register's journal image of its last fiscal document turned back into
// fiscal TLV records. The image is outside input: every offset and length
// is checked against it, and a damaged image is refused with error 410.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class ElectronicJournal {
 public:
  // Reads one device setting by number (the setting's value as
  // LIBPLIX_PARAM_SETTING_VALUE); the device's own reader by default.
  using SettingReader = std::function<bool(int number)>;

  explicit ElectronicJournal(Quen50FiscalPrinter* printer);
  void setSettingReader(SettingReader reader) { readSetting_ = std::move(reader); }

  std::vector<Utils::TLV> journalToTLV(const Utils::CmdBuf& image);
  // The whole fiscal document of the image: the journal's records joined
  // with the registration and device records, in the order of the
  // document's type, wrapped into the document's tag (tag 0 and no value
  // for a journal document type without a document).
  Utils::CmdBuf toTLV(const Utils::CmdBuf& image);
  // The registration, device and storage records from the device's
  // queries; sets the FFD version number. A record whose parameter an
  // answer lacks is left out (a missing 1209 counts as version 0).
  std::vector<Utils::TLV> createCommonTlv();
  std::vector<uint16_t> getTLVDocuments(uint16_t documentType) const;
  // 100, 105, 110, 120 as 1 to 4; 0 for any other number.
  static uint8_t ffdVersionCode(uint32_t versionNumber);
  uint16_t journalDocumentType() const { return journalDocumentType_; }
  uint16_t ffdVersionNumber() const { return ffdVersionNumber_; }
  void setFfdVersionNumber(uint16_t version) { ffdVersionNumber_ = version; }

  // The record's length is 1 to 8192 and its bytes sum with 0x35 to 0
  // modulo 256. `available` bytes lie behind `record`.
  static bool StructBaseCrcCalc(const uint8_t* record, size_t available);
  static uint8_t createTag1054(uint16_t documentType);
  static uint16_t createTagDocument(uint16_t documentType);
  static Utils::TLV createTag1077(uint16_t documentType, uint32_t fiscalSign);

  static constexpr uint32_t kMaxRecordLength = 8192;
  static constexpr uint16_t kVatSumSetting = 372;

 private:
  Quen50FiscalPrinter* printer_;
  SettingReader readSetting_;
  uint16_t journalDocumentType_ = 0;
  uint16_t ffdVersionNumber_ = 0;
};

}  // namespace Plix10::FiscalPrinter::Quen
