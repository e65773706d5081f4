#include "driver/protocol5/queries/fn_document_body.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace FnAnswer;

namespace {

// Plain form: type, ticket flag, date-time, number, fiscal sign. Long
// form after its form code: tag-1192 flag, type, date-time, number, fiscal
// sign. Either way 15 bytes.
constexpr int kHeaderSize = 15;
// Above FFD 1.1 the work-mode bits travel as one tag, 1290.
constexpr int kFfd11Last = 119;

// Body bytes of a registration: user's taxpayer number, registration
// number, tax systems, work mode; then the extended work mode and the
// operator's taxpayer number; a re-registration adds its reasons.
constexpr int kTaxSystemsByte = 32;
constexpr int kWorkModeByte = 33;
constexpr int kExtendedModeByte = 34;
constexpr uint32_t kRegistrationShortSize = 34;
constexpr uint32_t kReregistrationShortSize = 35;

struct BitTag {
  int bit;
  int tag;
};
constexpr BitTag kWorkModeTags[] = {{0, 1056}, {1, 1002}, {2, 1001}};
// Up to FFD 1.1 these bits are tags of their own; later, bits of 1290.
constexpr BitTag kWorkModeOldTags[] = {{3, 1109}, {4, 1110}, {5, 1108}};
constexpr BitTag kWorkMode1290[] = {{3, 0x200}, {4, 0x04}, {5, 0x20}};
constexpr BitTag kExtendedOldTags[] = {{0, 1207}, {1, 1193}, {2, 1126}, {3, 1221}};
constexpr BitTag kExtended1290[] = {{0, 0x40}, {1, 0x400}, {2, 0x800}, {3, 0x02}, {4, 0x100}, {5, 0x1000}, {6, 0x2000}};

// The long receipt body's sums after the fiscal-sign archive: cash,
// electronic, prepaid, credit, other; then the tax sums.
constexpr int kReceiptSumTags[] = {1031, 1081, 1215, 1216, 1217, 1102, 1103, 1104, 1105, 1106, 1107};
constexpr int kReceiptSumsStart = 18;
constexpr int kMoneyWidth = 5;
constexpr int kTag1192Start = 73;
constexpr int kTag1192Size = 16;

uint32_t bitsOf(uint8_t byte, const BitTag* begin, const BitTag* end) {
  uint32_t value = 0;
  for (const BitTag* bit = begin; bit != end; ++bit) {
    if ((byte >> bit->bit) & 1) value |= static_cast<uint32_t>(bit->tag);
  }
  return value;
}

template <size_t N>
void appendBitTags(const Utils::CmdBuf& body, int byte, const BitTag (&tags)[N], Output& out) {
  for (const BitTag& bit : tags) out.boolean(bit.tag, bitAt(body, byte, bit.bit));
}

template <size_t N>
uint32_t bits1290(const Utils::CmdBuf& body, int byte, const BitTag (&tags)[N]) {
  return bitsOf(body[byte], tags, tags + N);
}

void appendRegistration(const FnDocumentSource& source, const FnDocumentHeader& header, const Utils::CmdBuf& body,
                        Output& out) {
  const bool reregistration = header.type == LIBPLIX_FN_DOC_REREGISTRATION;
  const bool flagsIn1290 = source.ffdVersion() > kFfd11Last;
  out.text(1018, trimmedTextAt(body, 0, 12));
  out.text(1037, trimmedTextAt(body, 12, 20));
  out.integer(1062, body[kTaxSystemsByte]);
  appendBitTags(body, kWorkModeByte, kWorkModeTags, out);
  uint32_t tag1290 = 0;
  if (flagsIn1290) {
    tag1290 = bits1290(body, kWorkModeByte, kWorkMode1290);
  } else {
    appendBitTags(body, kWorkModeByte, kWorkModeOldTags, out);
  }

  const uint32_t shortSize = reregistration ? kReregistrationShortSize : kRegistrationShortSize;
  if (body.size() <= shortSize) {
    out.boolean(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false);
    // The short re-registration ends with whether it had a reason.
    if (reregistration) out.boolean(1101, body[kExtendedModeByte] != 0);
    return;
  }
  out.boolean(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, true);
  if (flagsIn1290) {
    out.integer(1290, tag1290 | bits1290(body, kExtendedModeByte, kExtended1290));
  } else {
    appendBitTags(body, kExtendedModeByte, kExtendedOldTags, out);
  }
  out.text(1017, trimmedTextAt(body, 35, 12));
  if (reregistration) out.integer(1205, u32At(body, 47));
}

void appendExchangeStatus(const Utils::CmdBuf& body, Output& out) {
  out.integer(1097, u32At(body, 0));
  time_t firstUnsent = 0;
  if (body[4] != 0 || body[5] != 0 || body[6] != 0) {
    struct tm fields = {};
    fields.tm_year = 2000 + body[4] - 1900;
    fields.tm_mon = body[5] - 1;
    fields.tm_mday = body[6];
    firstUnsent = Utils::TimeUtils::tmToTime(fields);
  }
  out.dateTime(1098, firstUnsent);
}

void appendReceipt(const FnDocumentSource& source, const FnDocumentHeader& header, const Utils::CmdBuf& body,
                   Output& out) {
  uint8_t operation = body[0];
  if (operation == 0) {
    // Some storages leave the extended body's operation empty; the plain
    // document has it.
    operation = source.plainDocument(header.number)[15];
  }
  const double sum = moneyAt(body, 1, kMoneyWidth);
  out.integer(1054, operation);
  if (const int receiptType = receiptTypeOfOperation(operation, isCorrectionDocument(header.type))) {
    out.integer(LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<uint32_t>(receiptType));
  }
  out.money(1020, sum);
  if (!header.longForm) {
    out.boolean(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, false);
    return;
  }
  out.boolean(LIBPLIX_PARAM_HAS_ADDITIONAL_DATA, true);
  out.bytes(LIBPLIX_PARAM_FISCAL_SIGN_ARCHIVE, body.mid(6, 12));
  int offset = kReceiptSumsStart;
  for (int tag : kReceiptSumTags) {
    out.money(tag, moneyAt(body, offset, kMoneyWidth));
    offset += kMoneyWidth;
  }
  if (header.hasTag1192) out.text(1192, textAt(body, kTag1192Start, kTag1192Size));
}

void appendDocumentBody(const FnDocumentSource& source, const FnDocumentHeader& header, const Utils::CmdBuf& body,
                        Output& out) {
  switch (header.type) {
    case LIBPLIX_FN_DOC_REGISTRATION:
    case LIBPLIX_FN_DOC_REREGISTRATION:
      appendRegistration(source, header, body, out);
      break;
    case LIBPLIX_FN_DOC_CLOSE_FN:
      out.text(1018, trimmedTextAt(body, 0, 12));
      out.text(1037, trimmedTextAt(body, 12, 20));
      break;
    case LIBPLIX_FN_DOC_OPEN_SHIFT:
    case LIBPLIX_FN_DOC_CLOSE_SHIFT: {
      const uint32_t shift = u16At(body, 0);
      out.integer(1038, shift);
      out.integer(LIBPLIX_PARAM_SHIFT_NUMBER, shift);
      break;
    }
    case LIBPLIX_FN_DOC_EXCHANGE_STATUS:
      appendExchangeStatus(body, out);
      break;
    default:
      if (isReceiptDocument(header.type)) appendReceipt(source, header, body, out);
      break;
  }
}

}  // namespace

bool isCorrectionDocument(uint8_t type) {
  return type == LIBPLIX_FN_DOC_CORRECTION || type == LIBPLIX_FN_DOC_BSO_CORRECTION;
}

bool isReceiptDocument(uint8_t type) {
  return type == LIBPLIX_FN_DOC_RECEIPT || type == LIBPLIX_FN_DOC_BSO || isCorrectionDocument(type);
}

int receiptTypeOfOperation(uint8_t operation, bool correction) {
  switch (operation) {
    case 1:
      return correction ? LIBPLIX_RT_SELL_CORRECTION : LIBPLIX_RT_SELL;
    case 2:
      return correction ? LIBPLIX_RT_SELL_RETURN_CORRECTION : LIBPLIX_RT_SELL_RETURN;
    case 3:
      return correction ? LIBPLIX_RT_BUY_CORRECTION : LIBPLIX_RT_BUY;
    case 4:
      return correction ? LIBPLIX_RT_BUY_RETURN_CORRECTION : LIBPLIX_RT_BUY_RETURN;
    default:
      return 0;
  }
}

void decodeFnDocument(const FnDocumentAnswer& answer, uint32_t number, const FnDocumentSource& source, Output& out) {
  FnDocumentHeader header;
  header.number = number;
  Utils::CmdBuf block = answer.block;
  if (answer.extended) {
    header.form = block[0];
    block = block.mid(1, block.size());
  }
  header.longForm = answer.extended && (header.form == 1 || header.form == 2);
  // Both forms put the date-time, number and fiscal sign at the same
  // offsets; the long form has the tag-1192 flag where the plain one has
  // the ticket flag, and the type before it.
  if (header.longForm) {
    header.hasTag1192 = block[0] != 0;
    header.type = block[1];
  } else {
    header.type = block[0];
    out.boolean(LIBPLIX_PARAM_HAS_OFD_TICKET, block[1] != 0);
  }
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, calendarAt(block, 2));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(block, 7));
  out.text(LIBPLIX_PARAM_FISCAL_SIGN, fiscalSignText(u32At(block, 11)));
  out.integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, header.type);
  const Utils::CmdBuf body = block.mid(kHeaderSize, block.size());
  appendDocumentBody(source, header, body, out);
}

}  // namespace Plix10::FiscalPrinter::Quen
