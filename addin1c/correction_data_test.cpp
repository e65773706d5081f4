#include "addin1c/correction_data.h"

#include <cstring>

#include <gtest/gtest.h>

#include "addin1c/conversion_test_support.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

using Testing::parsed;
using Testing::Snippet;

Json::Value basis(const char* xml) {
  Snippet snippet(xml);
  const tinyxml2::XMLElement* element = snippet.element();
  Json::Value task(Json::objectValue);
  addCorrectionDataToJson(task, element && std::strcmp(element->Name(), "CorrectionData") == 0 ? element : nullptr);
  return task;
}

TEST(CorrectionDataTest, BasisMembers) {
  struct Case {
    const char* xml;
    const char* members;
  } cases[] = {
      {R"(<CorrectionData Type="0" Date="2024-03-01T10:20:30" Number="17/4" Description="Предписание"/>)",
       R"({"correctionType":"self","correctionBaseDate":"2024.03.01","correctionBaseNumber":"17/4",
           "correctionBaseName":"Предписание"})"},
      {R"(<CorrectionData Type="1"/>)", R"({"correctionType":"instruction"})"},
      {R"(<CorrectionData Type="2"/>)", R"({"correctionType":"2"})"},
      {R"(<CorrectionData Type=""/>)", "{}"},
      // The second spelling ends in the Cyrillic "е"; the Latin one wins when
      // both are there, an empty Latin one does not.
      {R"(<CorrectionData Datе="2024-03-01T00:00:00"/>)", R"({"correctionBaseDate":"2024.03.01"})"},
      {R"(<CorrectionData Date="" Datе="2023-12-31T00:00:00"/>)", R"({"correctionBaseDate":"2023.12.31"})"},
      {R"(<CorrectionData Date="2022-01-02T00:00:00" Datе="2023-12-31T00:00:00"/>)",
       R"({"correctionBaseDate":"2022.01.02"})"},
      {R"(<Other Type="0"/>)", "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(basis(c.xml), parsed(c.members)) << c.xml;
}

TEST(CorrectionDataTest, DateIsWrittenFromTheNumbersReadWhateverTheyAre) {
  struct Case {
    const char* text;
    const char* date;
  } cases[] = {
      {"2024-03-01T12:34:56", "2024.03.01"},
      {"2024-03-01", "2024.03.01"},
      // Out of the calendar: written as read, never handed to a calendar routine.
      {"2024-13-00T00:00:00", "2024.13.00"},
      {"2024-00-32T00:00:00", "2024.00.32"},
      {"999-1-2T00:00:00", "0999.01.02"},
      // What cannot be read is zero, and so is everything after it.
      {"2024-xx-05", "2024.00.00"},
      {"2024/03/01", "2024.00.00"},
      {"garbage", "0000.00.00"},
      {"-2024-03-01", "0000.00.00"},
      {"20240301", "2024.00.00"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(correctionBaseDate(c.text), c.date) << c.text;
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
