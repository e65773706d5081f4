// The documents that change the register's registration with its fiscal
// storage: registration, the two re-registrations and the closing of the
// storage, around the registration tags the caller gives.
#include <string>

#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/document_flags.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kFnOperationFfdVersionTag = 1209;
constexpr int kConditionsOfUseTag = 1290;
constexpr int kReasonTag105 = 1101;
constexpr int kReasonTag = 1205;
constexpr int kNotSupported = 11;
constexpr int kFnOperationInvalidFormat = 26;
constexpr int kInvalidFfdVersion = 190;

namespace Operation {
constexpr uint32_t kRegistration = 0;
constexpr uint32_t kCloseArchive = 3;
}  // namespace Operation

// The parameters folded into tag 1290 under format version 1.2.
struct ConditionBit {
  int id;
  uint32_t bit;
};
// The rows may stand in any order, as their bits are combined with OR. A parameter listed here is
// also taken out of the tags once read, so a new row stops that parameter from being passed on
// separately.
constexpr ConditionBit kConditionsOfUse[] = {
    {1221, 0x2},
    {1110, 0x4},
    {1108, 0x20},
    {1207, 0x40},
    {LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS, 0x100},
    {1109, 0x200},
    {1193, 0x400},
    {1126, 0x800},
    {LIBPLIX_PARAM_PAWN_SHOP_ACTIVITY, 0x1000},
    {LIBPLIX_PARAM_INSURANCE_ACTIVITY, 0x2000},
    {LIBPLIX_PARAM_VENDING, 0x4000},
    {LIBPLIX_PARAM_CATERING, 0x8000},
    {LIBPLIX_PARAM_WHOLESALE, 0x10000},
};

bool isFfdVersionTag(const Utils::Property* value) { return value->id() == kFnOperationFfdVersionTag; }

// "2" for 1.05, "3" for 1.1, "4" for 1.2; 1.0 is refused.
std::string formatVersionField(const Utils::Properties& in) {
  // The first format version tag in the list decides; later duplicates are not looked at.
  for (const Utils::Property* value : in) {
    if (!isFfdVersionTag(value)) continue;
    switch (value->asInteger()) {
      case 100:
        throw Utils::Exception(kInvalidFfdVersion, L"");
      case 110:
        return "3";
      case 120:
        return "4";
      // Covers 105 and any value not listed above, with the same answer as for a missing tag.
      default:
        return "2";
    }
  }
  return "2";
}

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }

// The mask's bytes, little-endian, without trailing zero bytes; 0 is one
// zero byte.
Utils::CmdBuf maskBytes(uint32_t mask) {
  std::vector<uint8_t> bytes;
  // The body runs once even for a mask of 0, which gives the single byte 00. Zero bytes below a
  // set one stay: 0x10000 becomes 00 00 01.
  do {
    bytes.push_back(static_cast<uint8_t>(mask & 0xFF));
    mask >>= 8;
  } while (mask != 0);
  return Utils::CmdBuf(bytes);
}

}  // namespace

// Resumes interrupted printing, prints the opening content, opens the document, writes its tags
// and closes it. Until the opening command has succeeded an error simply leaves the function;
// after that the handler at the end deals with it.
void Quen50FiscalPrinter::fnOperation(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const Utils::Property* typeParam = lastOf(in, LIBPLIX_PARAM_FN_OPERATION_TYPE);
  if (typeParam == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_FN_OPERATION_TYPE);
  // Unsigned, so a negative selector becomes a huge number and the single upper bound below
  // refuses it too.
  const uint32_t type = typeParam->asInteger();
  // A selector this operation does not serve is refused before the
  // register sees anything.
  if (type > Operation::kCloseArchive) throw Utils::Exception(kNotSupported, L"");
  const bool closesArchive = type == Operation::kCloseArchive;
  cacheDocumentNumberAndKind();

  // Taken before printing is resumed, since finishing it may close the document whose type is
  // compared below.
  const Status before = doGetStatusBytes();
  bool finished = false;
  doContinuePrintIfNeeded(before, &finished);
  const uint32_t interrupted = openDocumentOf(before);
  // When the resumed printing has completed a document of the requested kind, the call ends here
  // as done. Going on would open a second one.
  if (finished &&
      (closesArchive ? interrupted == DocumentType::kArchiveClosing
                     : (interrupted == DocumentType::kRegistration || interrupted == DocumentType::kReRegistration))) {
    documentMemo().finish(DocumentKind::Other);
    return;
  }
  const Utils::Property* electronicParam = lastOf(in, LIBPLIX_PARAM_REPORT_ELECTRONICALLY);
  const bool electronic = electronicParam != nullptr && electronicParam->asBool();
  // Comes before the opening command, so a failure here throws with no document opened. An
  // electronic document skips this step and leaves the queued items waiting.
  if (!electronic) printPreItemsFull(isNeedPreItems());
  const int openFlags =
      (electronic ? OpenFlag::kElectronic : 0) | (hasPreDocumentItems() ? OpenFlag::kDriverPrints : 0);
  const int closeFlags = hasPostDocumentItems() ? CloseFlag::kDriverPrints : 0;
  const Utils::CmdBuf openField = text(std::to_string(openFlags));

  std::string versionField;
  if (closesArchive) {
    queryFiscal('d', 'A', {openField});
  } else {
    versionField = formatVersionField(in);
    try {
      queryFiscal('d', '1', {openField, text(std::to_string(type)), text(versionField)});
    } catch (const Utils::Exception& error) {
      // This one register code is turned into the code formatVersionField uses for a refused
      // version; other errors pass on unchanged.
      if (error.code() == kFnOperationInvalidFormat) throw Utils::Exception(kInvalidFfdVersion, L"");
      throw;
    }
  }

  try {
    if (closesArchive) {
      writeDocumentAttributes(in, 1282, 1283);
      writeFNTags(in, out);
    } else {
      writeRegistrationTags(in, out, type, versionField);
      writeDocumentAttributes(in, 1274, 1275);
    }
    documentMemo().sendClose(DocumentKind::Other);
    queryFiscal('d', closesArchive ? 'B' : '2', {text(std::to_string(closeFlags))});
    writeLastFiscalDocumentToJournalIgnoreError(false);
    resetCachedAttrubutes();
    if (!electronic) printPostItemsFull(isNeedPostItems());
  } catch (const Utils::Exception& error) {
    // If this call returns, the error is swallowed: the journal is still written and the caller
    // sees a success. An exception it throws skips the journal and reaches the caller.
    requireStoredOrCancel(error);
    writeLastFiscalDocumentToJournalIgnoreError(false);
  }
}

void Quen50FiscalPrinter::writeRegistrationTags(const Utils::Properties& in, Utils::Properties& out, uint32_t type,
                                                const std::string& versionField) {
  if (versionField == "4" && !in.isExists(kConditionsOfUseTag)) {
    Utils::Properties tags(in);  // a view: taking values out destroys nothing
    uint32_t mask = 0;
    for (const ConditionBit& condition : kConditionsOfUse) {
      const Utils::Property* value = lastOf(tags, condition.id);
      if (value == nullptr) continue;
      // A false value sets no bit but is removed below all the same. With 1108 and 1109 true and
      // 1110 false the mask is 0x20 | 0x200 = 0x220, written as bytes 20 02.
      if (value->asBool()) mask |= condition.bit;
      tags.removeAll(condition.id);
    }
    writeFNTags(tags, out);
    // Written even when none of the listed parameters was given; the tag then holds one zero byte.
    writeTagValue(kConditionsOfUseTag, maskBytes(mask), true);
  } else {
    // A caller who supplies tag 1290 decides its value alone, so nothing is folded here even under
    // version 1.2.
    writeFNTags(in, out);
  }
  if (type != Operation::kRegistration) return;
  if (versionField == "2") {
    // A reason from the caller is kept. The default is one zero byte here, but four zero bytes
    // under tag 1205 for the newer formats.
    if (!in.isExists(kReasonTag105)) writeTagValue(kReasonTag105, Utils::CmdBuf(std::vector<uint8_t>{0x00}), true);
  } else if (!in.isExists(kReasonTag)) {
    writeTagValue(kReasonTag, Utils::CmdBuf(std::vector<uint8_t>(4, 0x00)), true);
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
