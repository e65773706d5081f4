// The fiscal document rebuilt from the journal: the journal's records, the
// registration and device records, the tag order of each document type.
#include <memory>
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/electronic_journal.h"
#include "driver/protocol5/queries/journal_value_encoders.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The answer of one storage data query; owns its values.
class StorageDataAnswer {
 public:
  // An object whose constructor throws never reaches its own destructor, so the catch block
  // empties both lists itself before passing the error on.
  StorageDataAnswer(Quen50FiscalPrinter* printer, uint32_t dataType) {
    Utils::Properties in, user;
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_FN_DATA_TYPE, dataType));
    try {
      printer->queryFNData(in, out_, user);
    } catch (...) {
      in.reset();
      out_.reset();
      throw;
    }
    in.reset();
  }
  ~StorageDataAnswer() { out_.reset(); }
  StorageDataAnswer(const StorageDataAnswer&) = delete;
  StorageDataAnswer& operator=(const StorageDataAnswer&) = delete;
  // The pointer leads into out_, so it must not be used after this object is gone. Callers test it
  // for null before reading, since an answer may lack a value.
  const Utils::Property* get(int32_t id) const { return out_.get(id); }

 private:
  Utils::Properties out_;
};

Utils::CmdBuf byteOf(uint8_t value) { return Utils::CmdBuf(&value, 1); }

Utils::CmdBuf utf8(const std::string& text) {
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The order of a list is the order of the tags in the finished document. toTLV writes only listed
// tags, so a record whose tag is missing here is dropped even when the journal holds it.
const std::vector<uint16_t> kReceiptTags = {1048, 1018, 1042, 1012, 1038, 1054, 1055, 1021, 1037, 1036, 1009, 1187,
                                            1008, 1059, 1020, 1031, 1081, 1215, 1216, 1217, 1102, 1103, 1104, 1105,
                                            1106, 1107, 1117, 1060, 1192, 1084, 1040, 1041, 1077, 1196, 1209};
// Takes the place of kReceiptTailOlder for version 120; the two tails are never combined.
const std::vector<uint16_t> kReceiptTail120 = {1256, 2107, 1261, 1270};
// The tail of types 12 to 15: the receipt tail with 1173 and 1174 put in before 1270.
const std::vector<uint16_t> kCorrectionTail120 = {1256, 2107, 1261, 1173, 1174, 1270};
const std::vector<uint16_t> kReceiptTailOlder = {1227, 1228, 1075, 1044, 1073, 1074, 1026, 1005, 1016, 1171, 1057};
const std::vector<uint16_t> kShiftOpening = {1209, 1018, 1021, 1203, 1012, 1038, 1037, 1053, 1051, 1052,
                                             1050, 1206, 1188, 1189, 1276, 1277, 1040, 1041, 1077};
const std::vector<uint16_t> kShiftClosing = {1209, 1018, 1021, 1203, 1012, 1038, 1037, 1118, 1111,
                                             1097, 2104, 1098, 1053, 1051, 1052, 1050, 1206, 2112,
                                             2113, 1194, 1157, 1213, 1278, 1279, 1040, 1041, 1077};
const std::vector<uint16_t> kRegistration = {1209, 1048, 1018, 1062, 1012, 1037, 1002, 1056, 1001, 1036,
                                             1290, 1013, 1021, 1203, 1009, 1187, 1060, 1117, 1017, 1046,
                                             1188, 1189, 1190, 1213, 1274, 1275, 1040, 1041, 1077};
const std::vector<uint16_t> kStorageClosing = {1209, 1048, 1018, 1021, 1203, 1009, 1187, 1012,
                                               1038, 1037, 1157, 1282, 1283, 1040, 1041, 1077};
const std::vector<uint16_t> kSettlementStatus = {1209, 1018, 1012, 1038, 1002, 1116, 1097, 2104, 1098,
                                                 1037, 1213, 1157, 1158, 1280, 1281, 1040, 1041, 1077};

// The head is taken by value, so the shared constant list is copied and stays unchanged.
std::vector<uint16_t> joined(std::vector<uint16_t> head, const std::vector<uint16_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

// The difference is cut to one byte before the comparison: 120 gives 20 and code 4, while 0 wraps
// round to 156 and falls to the default.
uint8_t ElectronicJournal::ffdVersionCode(uint32_t versionNumber) {
  switch (static_cast<uint8_t>(versionNumber - 100)) {
    case 0:
      return 1;
    case 5:
      return 2;
    case 10:
      return 3;
    case 20:
      return 4;
    default:
      return 0;
  }
}

// Collects what the journal does not supply, from three storage queries and the device
// information. It also sets ffdVersionNumber_, which getTLVDocuments reads, so it has to run
// before the tag list is chosen. Values missing from an answer are skipped.
std::vector<Utils::TLV> ElectronicJournal::createCommonTlv() {
  std::vector<Utils::TLV> common;
  {
    // The inner block limits the life of the answer, so its values are released before the next
    // query.
    const StorageDataAnswer registration(printer_, LIBPLIX_FNDT_REG_INFO);
    const Utils::Property* version = registration.get(1209);
    // Without 1209 the number becomes 0, and receipts then get the older tail.
    ffdVersionNumber_ = version ? static_cast<uint16_t>(version->asInteger()) : 0;
    if (version) common.emplace_back(1209, byteOf(ffdVersionCode(ffdVersionNumber_)));
    // The order of these tags does not matter for the document, because toTLV sorts by the list of
    // the document type.
    for (int32_t tag : {1009, 1187, 1002, 1018, 1037, 1048}) {
      if (const Utils::Property* value = registration.get(tag)) {
        common.emplace_back(static_cast<uint16_t>(tag), value->asArrayWithEncoding(Utils::Encodings::Cp866));
      }
    }
  }
  common.emplace_back(1013, utf8(Utils::Encodings::wstr_to_utf8(printer_->doGetDeviceInfo().serialNumber)));
  {
    const StorageDataAnswer versions(printer_, LIBPLIX_FNDT_FFD_VERSIONS);
    if (const Utils::Property* model = versions.get(LIBPLIX_PARAM_VERSION)) {
      // 1188 is written as decimal text, unlike 1189 and 1190 below, which hold a one-byte version
      // code.
      common.emplace_back(1188, utf8(std::to_string(model->asInteger())));
    }
    if (const Utils::Property* device = versions.get(LIBPLIX_PARAM_DEVICE_FFD_VERSION)) {
      common.emplace_back(1189, byteOf(ffdVersionCode(device->asInteger())));
    }
    if (const Utils::Property* storage = versions.get(LIBPLIX_PARAM_FN_FFD_VERSION)) {
      common.emplace_back(1190, byteOf(ffdVersionCode(storage->asInteger())));
    }
  }
  const StorageDataAnswer storage(printer_, LIBPLIX_FNDT_FN_INFO);
  if (const Utils::Property* serial = storage.get(LIBPLIX_PARAM_SERIAL_NUMBER)) {
    common.emplace_back(1041, serial->asArrayWithEncoding(Utils::Encodings::Cp866));
  }
  const std::pair<uint16_t, int32_t> warnings[] = {{1053, LIBPLIX_PARAM_FN_OFD_TIMEOUT},
                                                   {1051, LIBPLIX_PARAM_FN_NEED_REPLACEMENT},
                                                   {1052, LIBPLIX_PARAM_FN_MEMORY_OVERFLOW},
                                                   {1050, LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED}};
  for (const auto& [tag, id] : warnings) {
    const Utils::Property* flag = storage.get(id);
    // A clear flag leaves its tag out altogether; it is not written as 0.
    if (flag && flag->asBool()) common.emplace_back(tag, byteOf(1));
  }
  return common;
}

// Depends on ffdVersionNumber_ for receipts and corrections only; the other types have one list
// for every version.
std::vector<uint16_t> ElectronicJournal::getTLVDocuments(uint16_t documentType) const {
  const bool ffd120 = ffdVersionNumber_ == 120;
  if (documentType >= 1 && documentType <= 4) {
    return joined(kReceiptTags, ffd120 ? kReceiptTail120 : kReceiptTailOlder);
  }
  if (documentType >= 12 && documentType <= 15) {
    return joined(kReceiptTags, ffd120 ? kCorrectionTail120 : kReceiptTailOlder);
  }
  switch (documentType) {
    case 5:
      return kShiftOpening;
    case 6:
      return kShiftClosing;
    case 7:
      return kRegistration;
    case 8:
      return kStorageClosing;
    case 11:
      return kSettlementStatus;
    case 16:
      // Uses the whole registration list and adds two tags at its end.
      return joined(kRegistration, {1157, 1205});
    default:
      // With no tags listed, toTLV builds a document with an empty body and reports no error.
      return {};
  }
}

Utils::CmdBuf ElectronicJournal::toTLV(const Utils::CmdBuf& image) {
  // The journal is converted first, which also settles the document type used below.
  std::vector<Utils::TLV> records = journalToTLV(image);
  const std::vector<Utils::TLV> common = createCommonTlv();
  // The common records go behind the journal's own, so that the search below meets the journal's
  // value first when both have the tag.
  records.insert(records.end(), common.begin(), common.end());
  Utils::CmdBuf body;
  for (uint16_t tag : getTLVDocuments(journalDocumentType_)) {
    for (const Utils::TLV& record : records) {
      if (record.tag != tag) continue;
      body.append(record.encode());
      // The first record with a tag wins and later ones are ignored. 1059 is the exception: a
      // receipt has one per item, so all of them are written in journal order.
      if (tag != 1059) break;
    }
  }
  // A body beyond the 16-bit length fails here with error 6.
  return Utils::TLV(createTagDocument(journalDocumentType_), body).encode();
}

}  // namespace Plix10::FiscalPrinter::Quen
