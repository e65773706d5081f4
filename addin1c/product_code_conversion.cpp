/*
 * Turns the attributes of one XML element into driver JSON by way of two tables, one for each
 * output form. Each productCodeToJson overload walks its table from the top and converts the first
 * attribute with non-empty text, so row order is the priority and the order of attributes in the
 * XML plays no part. A null element returns quietly, while an element that matches no row ends in
 * unsupported().
 */
#include "addin1c/product_code_conversion.h"

#include <string>

#include <tinyxml2.h>

#include "addin1c/errors.h"
#include "addin1c/string_utils.h"
#include "addin1c/value_conversions.h"
#include "driver/capi/libplix10.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

struct ObjectFormKind {
  const char* attribute;
  const char* member;
  // False only for MI, whose text is passed on unchanged; the other kinds go through decode64.
  bool decoded;
};

// Order matters: the first kind present is the one converted.
const ObjectFormKind kObjectFormKinds[] = {
    {"NotIdentified", "undefined", true},
    {"EAN8", "ean8", true},
    {"EAN13", "ean13", true},
    {"ITF14", "itf14", true},
    {"GS1.0", "gs10", true},
    {"GS1.M", "gs1m", true},
    {"KMK", "short", true},
    {"MI", "furs", false},
    {"EGAIS20", "egais20", true},
    {"EGAIS30", "egais30", true},
    {"F1", "f1", true},
    {"F2", "f2", true},
    {"F3", "f3", true},
    {"F4", "f4", true},
    {"F5", "f5", true},
    {"F6", "f6", true},
};

struct InPlaceKind {
  const char* attribute;
  const char* member;  // of the position
  const char* type;
  const char* valueMember;
};

// The fur mark comes fifth here, ahead of the GS1 kinds and the short code.
const InPlaceKind kInPlaceKinds[] = {
    {"NotIdentified", "markingCode", "other", "mark"},
    {"EAN8", "markingCode", "other", "mark"},
    {"EAN13", "markingCode", "other", "mark"},
    {"ITF14", "markingCode", "other", "mark"},
    {"MI", "nomenclatureCode", "furs", "serial"},
    {"GS1.0", "markingCode", "other", "mark"},
    {"GS1.M", "markingCode", "other", "mark"},
    {"KMK", "markingCode", "other", "mark"},
    {"EGAIS20", "markingCode", "egais20", "mark"},
    {"EGAIS30", "markingCode", "egais30", "mark"},
    {"F1", "markingCode", "other", "mark"},
    {"F2", "markingCode", "other", "mark"},
    {"F3", "markingCode", "other", "mark"},
    {"F4", "markingCode", "other", "mark"},
    {"F5", "markingCode", "other", "mark"},
    {"F6", "markingCode", "other", "mark"},
};

// Being noreturn lets the overload that returns a value end with this call instead of a return.
[[noreturn]] void unsupported() {
  throw Errors::RegularErrorException(LIBPLIX_ERROR_INVALID_NOMENCLATURE_TYPE, L"Неподдерживаемый тип кода товара");
}

}  // namespace

Json::Value productCodeToJson(const tinyxml2::XMLElement* goodCodeData) {
  Json::Value result;
  if (!goodCodeData) return result;
  for (const ObjectFormKind& kind : kObjectFormKinds) {
    std::string text = safeAttribute(goodCodeData, kind.attribute, "");
    if (text.empty()) continue;
    // The search is over here: a chosen value that decodes to nothing leaves result null, and
    // later rows are not tried.
    setJsonValue(result, kind.member, kind.decoded ? Utils::decode64(text) : text);
    return result;
  }
  unsupported();
}

void productCodeToJson(Json::Value& position, const tinyxml2::XMLElement* goodCodeData) {
  if (!goodCodeData) return;
  for (const InPlaceKind& kind : kInPlaceKinds) {
    std::string text = safeAttribute(goodCodeData, kind.attribute, "");
    if (text.empty()) continue;
    Json::Value code;
    code["type"] = kind.type;
    code[kind.valueMember] = text;
    setJsonValue(position, kind.member, code);
    return;
  }
  // Reached only when no row matched, so nothing has been written to position before the throw.
  unsupported();
}

}  // namespace Quen::Component1C::FiscalPrinter
