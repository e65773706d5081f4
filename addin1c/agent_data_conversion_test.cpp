/*
 * Runs both converters over tables of XML snippets and compares each result with the JSON expected
 * for it. The tables dwell on the difference between a null result, a null party and a missing
 * member, and on phone lists with empty pieces.
 */
#include "addin1c/agent_data_conversion.h"

#include <string>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "addin1c/conversion_test_support.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

using Testing::parsed;
using Testing::Snippet;

// The rows without an element show that the agent type alone makes a result, and what becomes of
// types that are no plain known number. The later rows show that an element without values still
// yields its three null parties.
TEST(AgentDataConversionTest, AgentInfo) {
  struct Case {
    const char* xml;
    const char* agentType;
    const char* expected;
  } cases[] = {
      {"", "", "null"},
      {"", "2", R"({"agents":["payingAgent"]})"},
      {"", "abc", R"({"agents":["bankPayingAgent"]})"},
      {"", "3x", R"({"agents":["payingSubagent"]})"},
      {"", "9", R"({"agents":[""]})"},
      {"", "-1", R"({"agents":[""]})"},
      {"<AgentData/>", "", R"({"payingAgent":null,"receivePaymentsOperator":null,"moneyTransferOperator":null})"},
      {R"(<AgentData AgentOperation="" AgentPhone="" AcquirerOperatorINN=""/>)", "",
       R"({"payingAgent":null,"receivePaymentsOperator":null,"moneyTransferOperator":null})"},
      {R"(<AgentData AgentPhone=",+79001112233,,+79004445566," PaymentProcessorPhone="+7111, +7222"/>)", "",
       R"({"payingAgent":{"phones":["+79001112233","+79004445566"]},
           "receivePaymentsOperator":{"phones":["+7111"," +7222"]},"moneyTransferOperator":null})"},
      {R"(<AgentData AgentOperation="Приём платежей" AgentPhone="+7900" PaymentProcessorPhone="+7901"
                     AcquirerOperatorPhone="+7902,+7903" AcquirerOperatorName="ООО Перевод"
                     AcquirerOperatorAddress="Москва" AcquirerOperatorINN="0012345678"/>)",
       "5",
       R"({"agents":["commissionAgent"],
           "payingAgent":{"operation":"Приём платежей","phones":["+7900"]},
           "receivePaymentsOperator":{"phones":["+7901"]},
           "moneyTransferOperator":{"phones":["+7902","+7903"],"name":"ООО Перевод","address":"Москва",
                                    "vatin":"0012345678"}})"},
  };
  // An empty xml text stands for a missing element.
  for (const Case& c : cases) {
    Snippet snippet(c.xml);
    // The comparison covers the whole value: a null member and an absent one differ, and so does
    // the order of phones.
    EXPECT_EQ(agentDataToJson(snippet.element(), c.agentType), parsed(c.expected)) << c.xml << " / " << c.agentType;
  }
}

// Unlike the agent's parties, a supplier element without values gives plain null. The INN must
// stay text, or "007700112233" would lose its leading zeros.
TEST(AgentDataConversionTest, SupplierInfo) {
  struct Case {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"", "null"},
      {"<VendorData/>", "null"},
      {R"(<VendorData VendorPhone="," VendorName=""/>)", "null"},
      {R"(<VendorData VendorINN="007700112233"/>)", R"({"vatin":"007700112233"})"},
      {R"(<VendorData VendorPhone="+7900,,+7901" VendorName="Поставщик" VendorINN="7700"/>)",
       R"({"phones":["+7900","+7901"],"name":"Поставщик","vatin":"7700"})"},
  };
  for (const Case& c : cases) {
    Snippet snippet(c.xml);
    EXPECT_EQ(purveyorDataToJson(snippet.element()), parsed(c.expected)) << c.xml;
  }
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
