// Registering one item of the open receipt: the checks of its values, the
// user tags and fiscal tags that go with it, and the item commands ("bA" or
// "bQ", "bE", then "bB" or "bR"). Marked items under FFD 1.2 must have been
// checked first: their check result travels with them.
#include <memory>
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_error.h"
#include "driver/params/array_property.h"
#include "driver/params/param_ids.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/unwrap_marking_code.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The value of tag 1214 for which an item may come without a name.
constexpr int kAdvancePayment = 3;
// A code type with this value counts as not given, so it never goes into the "bQ" command.
constexpr int kAutomaticCodeType = 256;
// Counted in wide characters, before the name is encoded. A longer name is cut, not refused.
constexpr size_t kNameLength = 128;
// Driver-kept switch: items carry their section as user tag 1.
constexpr int kRegisterDepartmentsSetting = 299;
// In hundredths this is 281474976710655, or 2^48 - 1, the largest value that six bytes can hold.
const Utils::Number kMaxMoney("2814749767106.55");
const Utils::Number kMaxQuantity(99999999);

// Both ends belong to the range: zero and the limit itself pass. The caller supplies the error
// code, so one test serves prices, taxes, excise and quantities, each with its own error.
void checkRange(const Utils::Number& value, const Utils::Number& limit, int code) {
  if (value < Utils::Number(0) || value > limit) throw Utils::Exception(code, L"");
}

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }
// Built-in integers prefer this overload to the Number one, uint8_t included: a tax code of 6 goes
// out as the text "6", not as a raw byte.
Utils::CmdBuf registrationDecimal(long long value) { return text(std::to_string(value)); }
Utils::CmdBuf registrationDecimal(const Utils::Number& value) { return text(value.toString()); }

// Lets a value be given by driver parameter or by tag number. With both in the list the later
// entry wins, whichever id it has; with neither the result is null.
const Utils::Property* eitherOf(const Utils::Properties& in, int first, int second) {
  const Utils::Property* found = nullptr;
  for (const Utils::Property* value : in) {
    if (value->id() == first || value->id() == second) found = value;
  }
  return found;
}

// Strings become UTF-8 bytes here, whatever encoding is set for attributes; values of other types
// give their array form.
Utils::CmdBuf bytesOf(const Utils::Property& value) {
  if (value.type() == Utils::Property::TypeString)
    return Utils::CmdBuf::fromString(value.asString(), Utils::Encodings::Utf8);
  return value.asArray();
}

// The code as the table of checked codes keys it.
Utils::CmdBuf normalisedCode(const Utils::CmdBuf& code) {
  Utils::CmdBuf result = code;
  // One leading 0x1D or 0xE8 byte is dropped, and no more than one: 1D 30 31 becomes 30 31.
  if (!result.empty() && (result[0] == 0x1D || result[0] == 0xE8))
    result = Utils::CmdBuf(std::vector<uint8_t>(result.begin() + 1, result.end()));
  // A code that is empty, or was nothing but the dropped byte, is keyed as a single zero byte.
  if (result.empty()) result.push_back(0);
  return result;
}

Utils::CmdBuf numberBytes(uint64_t value) {
  const std::vector<uint8_t> bytes = Utils::Property::numberToArray(Utils::Number(value), false);
  return Utils::CmdBuf(bytes);
}

// Tag 1291: the text and both parts of "numerator/denominator".
Utils::CmdBuf fractionalQuantity(const std::wstring& value) {
  // Exactly one slash is required: "1/2" goes on, while "12" and "1/2/3" are refused.
  const size_t slash = value.find(L'/');
  if (slash == std::wstring::npos || value.find(L'/', slash + 1) != std::wstring::npos) {
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_QUANTITY, L"");
  }
  // A negative part reads as a very large number and fails the order.
  const auto part = [](const std::wstring& digits) {
    // std::stoll throws on empty text and on a number too large for it; both end as the quantity
    // error, so no standard exception leaves here.
    try {
      return static_cast<uint64_t>(static_cast<int64_t>(std::stoll(digits)));
    } catch (const std::exception&) {
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_QUANTITY, L"");
    }
  };
  const uint64_t numerator = part(value.substr(0, slash));
  const uint64_t denominator = part(value.substr(slash + 1));
  // The fraction must lie strictly between zero and one: "1/2" passes, "0/5" and "2/2" do not. A
  // zero denominator fails too, since no numerator is below it.
  if (numerator == 0 || numerator >= denominator) throw Utils::Exception(LIBPLIX_ERROR_INVALID_QUANTITY, L"");
  return Utils::TLV::fromTLVs({Utils::TLV(1292, Utils::CmdBuf::fromString(value, Utils::Encodings::Utf8)),
                               Utils::TLV(1293, numberBytes(numerator)), Utils::TLV(1294, numberBytes(denominator))});
}

// Tells the general tag loop of immediatelyRegistration what to leave alone. 1212 and 1214 travel
// as fields of the item command, and 2108 has its own branch there. The other four are held back
// just for marked items under FFD 1.2, where "bQ" carries the marking data; for other items they
// are written like any tag.
bool isHandledTag(int tag, bool markedUnderFfd12) {
  if (tag == 1212 || tag == 1214 || tag == 2108) return true;
  return markedUnderFfd12 && (tag == 2102 || tag == 2110 || tag == 2106 || tag == 2101);
}

// Gives the bytes to write for a tag that has no step of its own in immediatelyRegistration. The
// lengths tested below are exact for 1308 and 1309: a value of another size goes through as it
// came.
Utils::CmdBuf otherTagValue(int tag, const Utils::Property& value, Utils::Encodings::Encoding encoding) {
  Utils::CmdBuf bytes = value.asArray();
  switch (tag) {
    case 1229: {
      const Utils::Number excise = value.asMoney();
      checkRange(excise, kMaxMoney, LIBPLIX_ERROR_INVALID_EXCISE_SUM);
      return moneyToVLN(excise);
    }
    // Cut to the first 32 bytes; a shorter value is not padded.
    case 1300:
      if (bytes.size() > 32) bytes = Utils::CmdBuf(bytes.constData(), 32);
      return bytes;
    // Of a 68-byte value just the 23 bytes from offset 8 are kept, that is bytes 8 to 30.
    case 1308:
      if (bytes.size() == 68) bytes = Utils::CmdBuf(bytes.constData() + 8, 23);
      return bytes;
    // Of a 150-byte value just the first 14 bytes are kept.
    case 1309:
      if (bytes.size() == 150) bytes = Utils::CmdBuf(bytes.constData(), 14);
      return bytes;
    default:
      return value.asArrayWithEncoding(encoding);
  }
}

}  // namespace

void Quen50FiscalPrinter::checkSum(const Utils::Number& sum) { checkRange(sum, kMaxMoney, LIBPLIX_ERROR_INVALID_SUM); }
void Quen50FiscalPrinter::checkTaxSum(const Utils::Number& sum) {
  checkRange(sum, kMaxMoney, LIBPLIX_ERROR_INVALID_TAX_SUM);
}
void Quen50FiscalPrinter::checkExciseSum(const Utils::Number& sum) {
  checkRange(sum, kMaxMoney, LIBPLIX_ERROR_INVALID_EXCISE_SUM);
}
void Quen50FiscalPrinter::checkQuantity(const Utils::Number& quantity) {
  checkRange(quantity, kMaxQuantity, LIBPLIX_ERROR_INVALID_QUANTITY);
}

// Answers from the cached receipt type without asking the register, so it is as fresh as that
// cache. Types 7 to 10 count as corrections, both ends included.
bool Quen50FiscalPrinter::isCorrectionReceiptOpened() const {
  return receiptState_.cachedReceiptType >= 7 && receiptState_.cachedReceiptType <= 10;
}

// Prepares a working copy of the item list, hands it to immediatelyRegistration and then adds the
// item to the receipt's calculator. With a mode parameter present the sending step is skipped, but
// the marking code is still unwrapped and the sums are still worked out.
void Quen50FiscalPrinter::registration(const Utils::Properties& in, Utils::Properties& out,
                                       const Utils::Properties& user) {
  // A view of the caller's list: it owns nothing, so the values put in its
  // place live here until the item is registered.
  Utils::Properties item(in);
  std::vector<std::unique_ptr<Utils::Property>> replaced;
  // The list gets the raw pointer and the vector the ownership. Growth of the vector moves the
  // unique_ptrs but not the properties they hold, so pointers already in the list stay valid.
  const auto put = [&](std::unique_ptr<Utils::Property> value) {
    item.values.push_back(value.get());
    replaced.push_back(std::move(value));
  };
  const Utils::Property* given = lastOf(in, LIBPLIX_PARAM_MARKING_CODE);
  if (given != nullptr) {
    MarkingCode record;
    record.code = bytesOf(*given);
    unwrapMarkingCode(record);
    item.removeAll(LIBPLIX_PARAM_MARKING_CODE);
    put(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_MARKING_CODE, record.code, true));
    const IndustryInfo& industry = record.industryInfo;
    // Industry details found while unwrapping the code join the item as tag 1260, and the general
    // tag loop of immediatelyRegistration then writes them like a tag the caller gave.
    if (industry.isPresent()) {
      const auto encoded = [this](const std::wstring& value) {
        return Utils::CmdBuf::fromString(value, getAttributesEncoding());
      };
      put(std::make_unique<Utils::FNArrayProperty>(
          1260,
          Utils::TLV::fromTLVs(
              {Utils::TLV(1262, encoded(industry.authorityId)), Utils::TLV(1263, encoded(industry.documentDate)),
               Utils::TLV(1264, encoded(industry.documentNumber)), Utils::TLV(1265, encoded(industry.value))}),
          true));
    }
  }
  // An estimate only: nothing reaches the register.
  if (lastOf(in, LIBPLIX_PARAM_MODE) == nullptr) {
    if (isMergingOn()) {
      // The storage gets the item now; the paper gets it at the flush.
      item.removeAll(LIBPLIX_PARAM_REGISTRATION_POSITION_FORM);
      // Replaces whatever form the caller asked for: while merging is on, the caller's own choice
      // has no effect.
      put(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_REGISTRATION_POSITION_FORM,
                                                   LIBPLIX_RPF_ONLY_ELECTRONIC));
      immediatelyRegistration(item, out, user, false);
      item.removeAll(LIBPLIX_PARAM_REGISTRATION_POSITION_FORM);
      put(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_REGISTRATION_POSITION_FORM, LIBPLIX_RPF_ONLY_PRINT));
      putReceiptItemToBuffer(item, user);
    } else {
      immediatelyRegistration(item, out, user, false);
    }
  }
  // An item that failed has thrown by now, so its sum stays out of the calculator. An estimate
  // reaches this point too and gets its figures back through the output list.
  receiptCalculator_.registration(item);
  receiptCalculator_.appendTo(out);
  if (given != nullptr) receiptState_.markedItems = true;
}

// Reads and checks most values first, so that a bad price, sum or quantity stops the item before
// its commands begin. Then come the user tags, "bQ" or "bA", product codes, fiscal tags and last
// the item command itself. A merged item differs in two ways: its code field in "bQ" is empty, and
// a length error gets its own message.
void Quen50FiscalPrinter::immediatelyRegistration(const Utils::Properties& in, Utils::Properties& out,
                                                  const Utils::Properties& user, bool mergedItem) {
  const Utils::Property* price = lastOf(in, LIBPLIX_PARAM_PRICE);
  // An empty list is reported as a missing price, the first required value.
  if (in.empty() || price == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_PRICE);
  const Utils::Property* quantityParam = lastOf(in, LIBPLIX_PARAM_QUANTITY);
  if (quantityParam == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_QUANTITY);
  const bool ffd12 = ffdVersion() >= 120;
  const Utils::Property* markingCode = lastOf(in, LIBPLIX_PARAM_MARKING_CODE);
  const bool markedUnderFfd12 = markingCode != nullptr && ffd12;
  const Utils::Property* processingMode = eitherOf(in, LIBPLIX_PARAM_MARKING_PROCESSING_MODE, 2102);
  const Utils::Property* plannedStatus = eitherOf(in, LIBPLIX_PARAM_MARKING_CODE_STATUS, 2110);
  // Both values are fields of "bQ", so they are demanded just where that command is used.
  if (markedUnderFfd12 && processingMode == nullptr)
    throw Utils::NoRequiredParamException(LIBPLIX_PARAM_MARKING_PROCESSING_MODE);
  if (markedUnderFfd12 && plannedStatus == nullptr)
    throw Utils::NoRequiredParamException(LIBPLIX_PARAM_MARKING_CODE_STATUS);

  const Utils::Property* taxType = lastOf(in, LIBPLIX_PARAM_TAX_TYPE);
  const uint8_t deviceTax = taxType == nullptr ? 6 : taxTypeToDeviceTax(static_cast<int>(taxType->asInteger()));
  const Utils::Number priceValue = price->asMoney();
  // Rounded before the sum is worked out, so the sum matches the quantity that is sent: 0.3333333
  // becomes 0.333333, and at a price of 10 the sum is 3.33.
  const Utils::Number quantity = quantityParam->asNumber().round(6);
  const Utils::Property* sumParam = lastOf(in, LIBPLIX_PARAM_POSITION_SUM);
  const Utils::Number sum = sumParam ? sumParam->asMoney() : (priceValue * quantity).round(2);
  const Utils::Property* taxSumParam = lastOf(in, LIBPLIX_PARAM_TAX_SUM);
  Utils::Number taxSum = taxSumParam ? taxSumParam->asMoney() : Utils::Number(0);
  const Utils::Property* department = lastOf(in, LIBPLIX_PARAM_DEPARTMENT);
  // A missing department and a zero both become 1. The user tag step is still told whether the
  // parameter was present.
  const uint32_t departmentValue = department == nullptr || department->asInteger() == 0 ? 1 : department->asInteger();
  const Utils::Property* paymentObject = lastOf(in, 1212);
  const uint32_t paymentObjectValue = paymentObject ? paymentObject->asInteger() : 0;
  const Utils::Property* paymentMethodParam = lastOf(in, 1214);
  // A missing payment method and a zero both become 4.
  const uint32_t paymentMethod =
      paymentMethodParam == nullptr || paymentMethodParam->asInteger() == 0 ? 4 : paymentMethodParam->asInteger();
  const Utils::Property* discount = lastOf(in, LIBPLIX_PARAM_INFO_DISCOUNT_SUM);

  const Utils::Property* nameParam = lastOf(in, LIBPLIX_PARAM_COMMODITY_NAME);
  if (nameParam == nullptr && paymentMethod != kAdvancePayment) {
    throw Utils::NoRequiredParamException(LIBPLIX_PARAM_COMMODITY_NAME);
  }
  std::wstring name = nameParam ? nameParam->asString().substr(0, kNameLength) : std::wstring();
  if (name.empty() && paymentMethod != kAdvancePayment) {
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_PARAM,
                           L"Нeкорректное значение параметра LIBPLIX_PARAM_COMMODITY_NAME");
  }
  // Runs after the name checks, so an advance goes out with an empty name unless the setting keeps
  // the caller's text.
  if (paymentMethod == kAdvancePayment && !settings().UseCommodityNameForAdvance) name.clear();
  if (markingCode != nullptr && lastOf(in, 1162) != nullptr)
    throw Utils::Exception(LIBPLIX_ERROR_MARKING_CODE_CONFLICT, L"");

  checkSum(priceValue);
  checkSum(sum);
  checkTaxSum(taxSum);
  checkQuantity(quantity);
  if (const Utils::Property* excise = lastOf(in, 1229)) checkExciseSum(excise->asMoney());
  // For these two tax codes a missing tax sum is filled with the whole position sum: an item of
  // 100 goes out with a tax sum of 100. A different sum from the caller, say 50, is kept.
  if ((deviceTax == 5 || deviceTax == 6) && (taxSum.isZero() || taxSum == sum)) taxSum = sum;

  const Utils::Property* form = lastOf(in, LIBPLIX_PARAM_REGISTRATION_POSITION_FORM);
  const uint32_t formValue = form ? form->asInteger() : 0;
  // Form 1 is sent as flag 4 and form 2 as flag 8; a missing form or another value gives 0.
  const int formFlags = formValue == 1 ? 4 : (formValue == 2 ? 8 : 0);

  if (isCorrectionReceiptOpened() && !receiptState_.correctionItemsAllowed) {
    // The register takes no items here: their sum goes with the total.
    receiptState_.correctionSum.kept = true;
    receiptState_.correctionSum.sum = sum;
    // A normal return, not an error: registration goes on to count the item in its calculator,
    // though no item command was sent.
    return;
  }
  writeItemUserTags(department != nullptr, departmentValue, discount, formValue);
  writeUserAttributes(user);

  if (markedUnderFfd12) {
    const MarkingTable& table = ownMarkingTable();
    table.logTable();
    const Utils::CmdBuf code = normalisedCode(markingCode->asArray());
    // The lookup has to succeed before at() is used below, which supplies the check result sent
    // with the item.
    if (!table.contain(code)) throw Utils::Exception(LIBPLIX_ERROR_INVALID_MARKING_CODE, L"");
    Fields fields{registrationDecimal(formFlags), registrationDecimal(processingMode->asInteger()),
                  registrationDecimal(plannedStatus->asInteger()), registrationDecimal(table.at(code).checkResult),
                  mergedItem ? Utils::CmdBuf() : code};
    const Utils::Property* codeType = lastOf(in, LIBPLIX_PARAM_MARKING_CODE_TYPE);
    const Utils::Property* productId = eitherOf(in, LIBPLIX_PARAM_MARKING_PRODUCT_ID, 2101);
    const bool typeGiven = codeType != nullptr && static_cast<int>(codeType->asInteger()) != kAutomaticCodeType;
    // These trailing fields are told apart by position. Without a type or product id the command
    // has five fields, and with a type alone six. With a product id alone it has seven, the sixth
    // left empty to hold the type's place.
    if (typeGiven)
      fields.push_back(registrationDecimal(codeType->asInteger()));
    else if (productId != nullptr)
      fields.push_back(Utils::CmdBuf());
    if (productId != nullptr) fields.push_back(bytesOf(*productId));
    try {
      queryFiscal('b', 'Q', fields);
    } catch (const Utils::Exception& error) {
      // A length error is translated for merged items alone, whose code field went out empty. For
      // an ordinary item it reaches the caller unchanged.
      if (error.code() == LIBPLIX_ERROR_INVALID_COMMAND_LENGTH && mergedItem) {
        throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"Не поддерживается в данной версии (объединение позиций)");
      }
      throw;
    }
  } else {
    queryFiscal('b', 'A', {registrationDecimal(formFlags)});
    // Before FFD 1.2 a marking code needs no earlier check: it goes in "bE", and the first field
    // of the answer returns to the caller as tag 1162.
    if (markingCode != nullptr) {
      const Fields answer = queryFiscal('b', 'E', {text("1"), markingCode->asArray()});
      // The register's product code is the caller's proof of the sale.
      if (answer.size() == 0) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
      out.append(std::make_unique<Utils::FNArrayProperty>(1162, answer[0], true));
    }
  }
  // The parameter may occur several times, and each occurrence is sent as its own "bE", in list
  // order.
  for (const Utils::Property* value : in) {
    if (value->id() != LIBPLIX_PARAM_PRODUCT_CODE) continue;
    if (!ffd12) throw Utils::Exception(LIBPLIX_ERROR_INVALID_NOMENCLATURE_TYPE, L"");
    queryFiscal('b', 'E', {text("1"), Utils::CmdBuf::fromString(value->asString(), Utils::Encodings::Utf8)});
  }
  if (ffd12) {
    if (const Utils::Property* fraction = lastOf(in, LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY)) {
      writeTagValue(1291, fractionalQuantity(fraction->asString()), true);
    }
    if (const Utils::Property* unit = eitherOf(in, LIBPLIX_PARAM_MEASUREMENT_UNIT, 2108)) {
      writeTagValue(2108, unit->asArrayWithEncoding(getAttributesEncoding()), unit->isPrintable());
    } else if (settings().AutoMeasurementUnit) {
      // With no unit from the caller and the setting on, tag 2108 is written as one zero byte.
      // With the setting off it is not written at all.
      Utils::CmdBuf piece;
      piece.push_back(0);
      writeTagValue(2108, piece, true);
    }
  }
  // The list mixes driver parameters with fiscal tags; ids above the limit are parameters and must
  // not be written as tags.
  for (const Utils::Property* value : in) {
    const int tag = value->id();
    if (tag > Params::kFirstParamId || isHandledTag(tag, markedUnderFfd12)) continue;
    // A zero here is treated as if the tag had not been given.
    if (tag == 1222 && value->asInteger() == 0) continue;
    try {
      writeTagValue(tag, otherTagValue(tag, *value, getAttributesEncoding()), value->isPrintable());
    } catch (const Utils::Exception& error) {
      // Added before either throw below, so the caller can read which tag failed whatever the
      // error was.
      out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_ERROR_TAG_NUMBER, static_cast<uint32_t>(tag)));
      // A refused write is thrown again under the same code with a text naming the tag and the
      // reason. Other errors keep their own code and text.
      if (error.code() != LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE) throw;
      const std::wstring reason = FiscalPrinterError(error).description();
      throw Utils::Exception(LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE,
                             L"Ошибка программирования реквизита " + std::to_wstring(tag) + L" (" + reason + L")");
    }
  }

  // The register reads these by position, and the payment object, when sent, must come eighth. The
  // name goes in Cp866, unlike the tags above.
  Fields fields{Utils::CmdBuf::fromString(name, Utils::Encodings::Cp866),
                registrationDecimal(priceValue.round(2)),
                registrationDecimal(quantity),
                registrationDecimal(sum.round(2)),
                registrationDecimal(deviceTax),
                registrationDecimal(taxSum.round(2)),
                registrationDecimal(paymentMethod)};
  // Without a payment object from the caller, "1" is sent in its place unless omitPaymentObject_
  // says to leave the field out.
  if (paymentObjectValue != 0)
    fields.push_back(registrationDecimal(paymentObjectValue));
  else if (!omitPaymentObject_)
    fields.push_back(text("1"));
  const char second = markedUnderFfd12 ? 'R' : 'B';
  try {
    queryFiscal('b', static_cast<uint8_t>(second), fields);
  } catch (const Utils::Exception& error) {
    // Older firmware wants the payment object in every item.
    if (error.code() != LIBPLIX_ERROR_INVALID_COMMAND_FORMAT || paymentObjectValue != 0 || !omitPaymentObject_) throw;
    // Remembered in the printer object, so later items send the field at once instead of being
    // refused first. The retry repeats the item command alone; the tags before it are not sent
    // again.
    omitPaymentObject_ = false;
    fields.push_back(text("1"));
    queryFiscal('b', static_cast<uint8_t>(second), fields);
  }
  // Set after the item command succeeded, so a refused item does not mark the receipt.
  if (markedUnderFfd12) receiptState_.receiptMarking = true;
}

// Writes user tag 1 for the department and user tag 2 for the discount, each under its own
// conditions; an item may well get neither.
void Quen50FiscalPrinter::writeItemUserTags(bool departmentGiven, uint32_t department, const Utils::Property* discount,
                                            uint32_t form) {
  if (departmentGiven && driverSettings_.readFlagSetting(kRegisterDepartmentsSetting)) {
    try {
      // The department becomes one character: department 3 is sent as byte 0x33, the digit "3".
      writeUserTagValue(1, static_cast<uint8_t>(0x30 + department), true);
    } catch (const Utils::Exception& error) {
      if (error.code() == LIBPLIX_ERROR_INVALID_COMMAND_FORMAT)
        throw Utils::Exception(LIBPLIX_ERROR_INVALID_DEPARTMENT, L"");
    }
  }
  const std::wstring discountText = discount ? discount->asString() : std::wstring();
  bool ok = false;
  const Utils::CmdBuf discountUtf8 = Utils::CmdBuf::fromString(discountText, Utils::Encodings::Utf8);
  const Utils::Number discountValue =
      Utils::Number::fromString(std::string(discountUtf8.begin(), discountUtf8.end()), &ok);
  // The parsed number just decides whether there is a discount; what is sent is the caller's own
  // text. Empty text, text that is no number and zero all count as no discount.
  if (!discountText.empty() && ok && !discountValue.isZero()) {
    writeUserTagValue(2, Utils::CmdBuf::fromString(discountText, Utils::Encodings::Cp866), true);
  } else if (form == 2) {
    // With form 2 the tag is written even without a discount, as "0".
    writeUserTagValue(2, text("0"), true);
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
