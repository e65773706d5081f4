/*
 * Checks the conversions with literal texts and codes, mostly at the edges: empty, missing,
 * unknown and just out of range. The expected names are written out again here, so a renamed or
 * reordered table entry in the implementation makes a test fail. Failing dates go through
 * errorCode, which turns the thrown exception into a number and a text that can be compared.
 */
#include "addin1c/value_conversions.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

TEST(ValueConversionsTest, SetJsonValueLeavesOutEmptyValues) {
  Json::Value task;
  setJsonValue(task, "name", Json::Value("x"));
  // Neither this call nor the next may overwrite or remove the "x" already stored.
  setJsonValue(task, "name", Json::Value(""));
  setJsonValue(task, "name", Json::Value());
  EXPECT_EQ(task["name"].asString(), "x");
  // These four look empty but are values, so each must be written with its own type.
  setJsonValue(task, "flag", Json::Value(false));
  setJsonValue(task, "zero", Json::Value(0));
  setJsonValue(task, "list", Json::Value(Json::arrayValue));
  setJsonValue(task, "object", Json::Value(Json::objectValue));
  EXPECT_TRUE(task["flag"].isBool());
  EXPECT_TRUE(task["zero"].isInt());
  EXPECT_TRUE(task["list"].isArray());
  EXPECT_TRUE(task["object"].isObject());
  Json::Value fresh;  // null becomes an object at its first member
  setJsonValue(fresh, "a", Json::Value(1));
  EXPECT_TRUE(fresh.isObject());
}

TEST(ValueConversionsTest, Attributes) {
  // The document owns its elements, so it must live as long as p is used.
  tinyxml2::XMLDocument document;
  document.Parse(R"(<P Text=" padded " Empty="" Yes="True" No="false" Caps="TRUE" One="1"/>)");
  const tinyxml2::XMLElement* p = document.FirstChildElement("P");
  EXPECT_EQ(safeAttribute(nullptr, "Text", "d"), "d");
  EXPECT_EQ(safeAttribute(p, "Missing", "d"), "d");
  EXPECT_EQ(safeAttribute(p, "Empty", "d"), "d");
  // Blanks around the value are kept.
  EXPECT_EQ(safeAttribute(p, "Text", "d"), " padded ");
  EXPECT_TRUE(safeAttributeToBool(p, "Yes", false));
  EXPECT_FALSE(safeAttributeToBool(p, "No", true));
  // The same text is read with both defaults: only the pair shows that "TRUE" is not recognised
  // and the default comes back, since one call alone could pass by chance.
  EXPECT_TRUE(safeAttributeToBool(p, "Caps", true));
  EXPECT_FALSE(safeAttributeToBool(p, "Caps", false));
  EXPECT_FALSE(safeAttributeToBool(p, "One", false));
  EXPECT_TRUE(safeAttributeToBool(nullptr, "Yes", true));
}

TEST(ValueConversionsTest, CodeTables) {
  EXPECT_EQ(ffdVersionToString(LIBPLIX_FFD_1_0), "1.0");
  EXPECT_EQ(ffdVersionToString(LIBPLIX_FFD_1_0_5), "1.0.5");
  EXPECT_EQ(ffdVersionToString(LIBPLIX_FFD_1_1), "1.1");
  EXPECT_EQ(ffdVersionToString(LIBPLIX_FFD_1_2), "1.2");
  EXPECT_EQ(ffdVersionToString(LIBPLIX_FFD_UNKNOWN), "???");
  // The cast makes a value that has no case in the switch and must end in its default branch.
  EXPECT_EQ(ffdVersionToString(static_cast<libplix_ffd_version>(106)), "???");

  const char* taxations[] = {"osn", "usnIncome", "usnIncomeOutcome", "envd", "esn", "patent"};
  // Each code is taken to its name and back, so both directions are held to the same order.
  for (int code = 0; code < 6; ++code) {
    EXPECT_EQ(taxationTypeToJson(code).asString(), taxations[code]);
    EXPECT_EQ(taxationTypeFromJson(taxations[code]), code);
  }
  // Names are compared with case, so a capital letter makes a known name unknown.
  EXPECT_EQ(taxationTypeFromJson("Osn"), 255);
  // The six names have indexes 0 to 5; 6 and -1 are the nearest codes outside.
  EXPECT_EQ(taxationTypeToJson(6).asString(), "");
  EXPECT_EQ(taxationTypeToJson(-1).asString(), "");

  EXPECT_EQ(agentFromJson("another"), 6);
  EXPECT_EQ(agentFromJson("bankPayingAgent"), 0);
  EXPECT_EQ(agentFromJson("Another"), 255);
  EXPECT_EQ(agentToJson(5).asString(), "commissionAgent");
  EXPECT_EQ(agentToJson(7).asString(), "");

  // Valid codes run from 1 to 7, so 0 and 8 are the nearest on either side.
  EXPECT_EQ(signCalculationMethodToJson(0).asString(), "");
  EXPECT_EQ(signCalculationMethodToJson(1).asString(), "fullPrepayment");
  EXPECT_EQ(signCalculationMethodToJson(7).asString(), "creditPayment");
  EXPECT_EQ(signCalculationMethodToJson(8).asString(), "");
  EXPECT_EQ(signCalculationMethodToJson(std::numeric_limits<int>::min()).asString(), "");

  EXPECT_EQ(signCalculationObjectToJson(13).asString(), "13");
  EXPECT_EQ(signCalculationObjectToJson(0).asString(), "0");
  EXPECT_EQ(signCalculationObjectToJson(-4).asString(), "-4");

  struct Rate {
    const char* in;
    const char* want;
  };
  // The last two rows show that a trailing blank or a capital letter is enough to miss a rate.
  const Rate kRates[] = {{"none", "none"},     {"0", "vat0"},        {"5", "vat5"},        {"7", "vat7"},
                         {"10", "vat10"},      {"18", "vat18"},      {"20", "vat20"},      {"22", "vat22"},
                         {"5/105", "vat105"},  {"7/107", "vat107"},  {"10/110", "vat110"}, {"18/118", "vat118"},
                         {"20/120", "vat120"}, {"22/122", "vat122"}, {"20 ", ""},          {"None", ""}};
  for (const auto& r : kRates) EXPECT_EQ(taxToJson(r.in).asString(), r.want) << r.in;

  // An unknown rate keeps the "type" member, with an empty text. 12.5 has an exact binary form, so
  // the sum can be compared for equality.
  Json::Value tax = formTax("bogus", Utils::Number(std::string("12.5")));
  EXPECT_TRUE(tax.isMember("type"));
  EXPECT_EQ(tax["type"].asString(), "");
  EXPECT_EQ(tax["sum"].asDouble(), 12.5);
}

// Gives the code of the exception, or 0 when the action returns normally. The text is written only
// on a throw, so after a normal return it still holds what an earlier call left. Exceptions of
// other types are not caught here and fail the test.
int errorCode(const std::function<void()>& action, std::wstring* text = nullptr) {
  try {
    action();
  } catch (const Errors::RegularErrorException& e) {
    if (text) *text = e.description();
    return e.code();
  }
  return 0;
}

TEST(ValueConversionsTest, Dates) {
  EXPECT_EQ(dateTimeToStr("2024-05-13T10:22:33+03:00", "%Y.%m.%d %H:%M:%S"), "2024.05.13 10:22:33");
  // One-digit fields are accepted on reading and padded to two digits on writing.
  EXPECT_EQ(dateTimeToStr("2024-5-3T1:2:3", "%Y.%m.%d"), "2024.05.03");
  // Fields go through unchecked: the text is what was given.
  EXPECT_EQ(dateTimeToStr("2024-13-40T25:61:99", "%Y.%m.%d %H:%M:%S"), "2024.13.40 25:61:99");
  EXPECT_EQ(dateTimeToStr("", "%Y"), "");
  std::wstring text;
  // The year field reads 13 and then meets a dot where a dash must stand, so one field is filled
  // instead of six.
  EXPECT_EQ(errorCode([] { dateTimeToStr("13.05.2024", "%Y"); }, &text), 999);
  EXPECT_EQ(text, L"Ошибка в формате даты и времени");
  // Five fields are filled here; the missing seconds alone are enough to throw.
  EXPECT_EQ(errorCode([] { dateTimeToStr("2024-05-13T10:22", "%Y"); }), 999);

  EXPECT_EQ(dateToStr("1.2.1990", "%d.%m.%Y"), "01.02.1990");
  EXPECT_EQ(dateToStr("13.05.2024", "%Y.%m.%d"), "2024.05.13");
  EXPECT_EQ(dateToStr("31.13.2024", "%d.%m.%Y"), "31.13.2024");
  // At most two digits go to the day, so 19 is read and the following 9 is not the dot expected.
  EXPECT_EQ(errorCode([] { dateToStr("1990-02-01", "%d.%m.%Y"); }, &text), 999);
  EXPECT_EQ(text, L"Ошибка в формате даты");
  // An empty text is an error here, while dateTimeToStr returns it as empty.
  EXPECT_EQ(errorCode([] { dateToStr("", "%d.%m.%Y"); }), 999);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
