/*
 * Translates between the codes and texts of the 1C side and the names in the driver's JSON tasks,
 * and rewrites dates. Tables drive the translation: codeOf searches one by name, nameOf indexes it
 * by code, and a miss gives 255 or the empty text instead of an exception. Since setJsonValue
 * skips empty texts, an unknown code passed through it leaves the member out. Dates are stricter:
 * sscanf fills a DateFields, a text that does not fit throws, and formatDate writes the result for
 * both date forms.
 */
#include "addin1c/value_conversions.h"

#include <cstdio>
#include <string_view>

#include <tinyxml2.h>

#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// 1C code = position; the taxation code is also the bit in tag 1062.
const char* const kTaxationNames[] = {"osn", "usnIncome", "usnIncomeOutcome", "envd", "esn", "patent"};
// The position is the code in both directions, so inserting or reordering names changes the
// meaning of existing codes; "payingAgent" is 2.
const char* const kAgentNames[] = {"bankPayingAgent", "bankPayingSubagent", "payingAgent", "payingSubagent",
                                   "attorney",        "commissionAgent",    "another"};
// Codes 1 to 7.
const char* const kPaymentMethodNames[] = {"fullPrepayment", "prepayment", "advance",      "fullPayment",
                                           "partialPayment", "credit",     "creditPayment"};

struct VatRate {
  const char* text;
  const char* taxType;
};
// Rates are compared as exact text, not as numbers. A fractional rate is named after its
// denominator: "20/120" gives "vat120".
const VatRate kVatRates[] = {{"none", "none"},     {"0", "vat0"},       {"5", "vat5"},        {"7", "vat7"},
                             {"10", "vat10"},      {"18", "vat18"},     {"20", "vat20"},      {"22", "vat22"},
                             {"5/105", "vat105"},  {"7/107", "vat107"}, {"10/110", "vat110"}, {"18/118", "vat118"},
                             {"20/120", "vat120"}, {"22/122", "vat122"}};

// Taking the array by reference lets the compiler deduce N, so a longer table needs no change
// here.
template <size_t N>
int codeOf(const char* const (&names)[N], const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  // 255 lies past the end of the tables used here, so nameOf turns it into the empty text.
  return 255;
}

template <size_t N>
Json::Value nameOf(const char* const (&names)[N], int index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return Json::Value("");
  return Json::Value(names[index]);
}

// The zero defaults matter for dateToStr, which reads no time: %H, %M and %S then print 00.
struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The fields go into the text as numbers, whatever they are (a month 13
// prints as 13): no calendar routine sees fields it could refuse.
std::string formatDate(const DateFields& f, const std::string& format) {
  std::string out;
  // Room for the longest int, 11 characters with its sign, and the terminator.
  char number[16];
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no directive after it and is copied as it stands.
    if (format[i] != '%' || i + 1 == format.size()) {
      out.push_back(format[i]);
      continue;
    }
    char directive = format[++i];
    switch (directive) {
      case 'Y':
        // The year is not padded, unlike the other fields: year 5 prints as 5, month 5 as 05.
        std::snprintf(number, sizeof number, "%d", f.year);
        break;
      case 'm':
        std::snprintf(number, sizeof number, "%02d", f.month);
        break;
      case 'd':
        std::snprintf(number, sizeof number, "%02d", f.day);
        break;
      case 'H':
        std::snprintf(number, sizeof number, "%02d", f.hour);
        break;
      case 'M':
        std::snprintf(number, sizeof number, "%02d", f.minute);
        break;
      case 'S':
        std::snprintf(number, sizeof number, "%02d", f.second);
        break;
      case '%':
        std::snprintf(number, sizeof number, "%%");
        break;
      default:
        // An unknown directive stays in the text with its percent sign, so "%y" comes out as "%y".
        std::snprintf(number, sizeof number, "%%%c", directive);
        break;
    }
    out += number;
  }
  // The text of the conversions' formats fits 19 characters.
  if (out.size() > 19) out.resize(19);
  return out;
}

}  // namespace

void setJsonValue(Json::Value& object, const std::string& name, const Json::Value& value) {
  // false, 0 and empty arrays or objects count as values and are written. isString must come
  // before asString, which throws for arrays and objects.
  if (value.isNull() || (value.isString() && value.asString().empty())) return;
  object[name] = value;
}

std::string safeAttribute(const tinyxml2::XMLElement* element, const char* name, const std::string& defaultValue) {
  if (!element) return defaultValue;
  const char* text = element->Attribute(name);
  // A missing element, a missing attribute and an empty one all give the default, so the caller
  // cannot tell them apart.
  if (!text || !*text) return defaultValue;
  return text;
}

bool safeAttributeToBool(const tinyxml2::XMLElement* element, const char* name, bool defaultValue) {
  // The empty default matches neither spelling below, so a missing attribute falls through to
  // defaultValue.
  std::string text = safeAttribute(element, name, "");
  if (text == "true" || text == "True") return true;
  if (text == "false" || text == "False") return false;
  return defaultValue;
}

std::string ffdVersionToString(libplix_ffd_version version) {
  switch (version) {
    case LIBPLIX_FFD_1_0:
      return "1.0";
    case LIBPLIX_FFD_1_0_5:
      return "1.0.5";
    case LIBPLIX_FFD_1_1:
      return "1.1";
    case LIBPLIX_FFD_1_2:
      return "1.2";
    default:
      return "???";
  }
}

int taxationTypeFromJson(const std::string& name) { return codeOf(kTaxationNames, name); }

Json::Value taxationTypeToJson(int code) { return nameOf(kTaxationNames, code); }

int agentFromJson(const std::string& name) { return codeOf(kAgentNames, name); }

Json::Value agentToJson(int code) { return nameOf(kAgentNames, code); }

// Codes count from 1; the smallest int has no predecessor.
Json::Value signCalculationMethodToJson(int code) {
  // Code 4 becomes index 3, "fullPayment"; code 8 becomes index 7, which nameOf answers with the
  // empty text.
  return code < 1 ? Json::Value("") : nameOf(kPaymentMethodNames, code - 1);
}

Json::Value signCalculationObjectToJson(int code) { return Json::Value(std::to_string(code)); }

Json::Value taxToJson(const std::string& rate) {
  for (const VatRate& r : kVatRates)
    if (rate == r.text) return Json::Value(r.taxType);
  return Json::Value("");
}

Json::Value formTax(const std::string& rate, const Utils::Number& amount) {
  Json::Value tax(Json::objectValue);
  // Assigned directly, not through setJsonValue, so an unknown rate still leaves a "type" member
  // holding the empty text.
  tax["type"] = taxToJson(rate);
  tax["sum"] = amount.toDouble();
  return tax;
}

std::string dateTimeToStr(const std::string& text, const std::string& format) {
  // An empty date and time is passed through as empty; dateToStr has no such exit and throws.
  if (text.empty()) return {};
  DateFields f;
  // The widths are upper limits, so "2024-5-3T1:2:3" is read as well. The result counts the fields
  // filled, and anything below six means the text broke off or did not match.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second) !=
      6)
    throw Errors::RegularErrorException(999, L"Ошибка в формате даты и времени");
  return formatDate(f, format);
}

std::string dateToStr(const std::string& text, const std::string& format) {
  DateFields f;
  if (std::sscanf(text.c_str(), "%2d.%2d.%4d", &f.day, &f.month, &f.year) != 3)
    throw Errors::RegularErrorException(999, L"Ошибка в формате даты");
  return formatDate(f, format);
}

}  // namespace Quen::Component1C::FiscalPrinter
