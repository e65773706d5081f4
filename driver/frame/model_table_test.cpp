/*
 * Checks the model table: unique rows, the exact content and order of the JSON lists, and the
 * lookup of single models. keysOf turns a list into its keys and checks the shape of each element
 * on the way, so the list tests compare plain strings. A visible model added to the table must be
 * added to the expected lists here too.
 */
#include "driver/frame/model_table.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter {
namespace {

std::vector<std::string> keysOf(const Json::Value& list) {
  std::vector<std::string> keys;
  for (const Json::Value& element : list) {
    EXPECT_TRUE(element["key"].isString());
    EXPECT_TRUE(element["description"].isString());
    // Reading a missing name through a const Json::Value adds no member, so the count still shows
    // what the element itself holds.
    EXPECT_EQ(element.size(), 2u);
    keys.push_back(element["key"].asString());
  }
  return keys;
}

TEST(ModelTable, RowsAreUniqueAndAllEnabled) {
  std::set<int> models;
  for (const FiscalPrinterDescription& row : modelTable()) {
    EXPECT_TRUE(models.insert(row.model).second) << row.model;
    EXPECT_TRUE(row.enabled) << row.model;
    EXPECT_TRUE(row.quenOnly) << row.model;
    // Comparing two truth values checks both ways: 98 has no name, and no other row lacks one.
    EXPECT_EQ(std::wstring(row.name).empty(), row.model == 98) << row.model;
    EXPECT_EQ(row.detector == DetectorKind::AndroidService, row.model == 99999) << row.model;
  }
  EXPECT_EQ(models.size(), modelTable().size());
  EXPECT_EQ(modelTable().front().model, 500);
  EXPECT_EQ(modelTable().back().model, 99999);
}

TEST(ModelTable, ListsHoldExactlyTheirModelsInTableOrder) {
  // Of the 34 rows, 64, 75, 72, 99 and 98 are not visible, which leaves these 29 keys.
  const std::vector<std::string> all = {"500", "93", "96", "67", "78", "81", "63", "95", "57",   "87",
                                        "61",  "97", "77", "48", "80", "62", "66", "69", "82",   "84",
                                        "86",  "90", "91", "89", "76", "70", "50", "94", "99999"};
  EXPECT_EQ(keysOf(modelsMapping()), all);
  EXPECT_EQ(keysOf(quenOnlyModelsMapping()), all);
  EXPECT_EQ(keysOf(modelsFor1CMapping()),
            (std::vector<std::string>{"500", "93", "96", "67", "78", "81", "63", "95", "57", "87",
                                      "61",  "97", "80", "62", "66", "69", "82", "84", "86", "76"}));
  EXPECT_EQ(keysOf(autoModelsMapping()), std::vector<std::string>{"500"});
}

TEST(ModelTable, HiddenModelsAreAcceptedButNotListed) {
  for (int model : {64, 72, 75, 98, 99}) {
    EXPECT_NE(findEnabledModel(model), nullptr) << model;
    for (const Json::Value& list : {modelsMapping(), modelsFor1CMapping(), autoModelsMapping()})
      for (const std::string& key : keysOf(list)) EXPECT_NE(key, std::to_string(model));
  }
}

TEST(ModelTable, LookupOfModels) {
  // ASSERT stops the test here on null, since the next line dereferences the pointer.
  ASSERT_NE(findEnabledModel(99999), nullptr);
  EXPECT_EQ(findEnabledModel(99999)->detector, DetectorKind::AndroidService);
  EXPECT_EQ(findEnabledModel(500)->detector, DetectorKind::Protocol5);
  // 501, 92 and 100000 are direct neighbours of models in the table, so an inexact match would
  // show.
  for (int model : {0, 501, 92, -1, 100000}) EXPECT_EQ(findEnabledModel(model), nullptr) << model;
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
