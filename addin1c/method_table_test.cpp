/*
 * Pins down the method table: 36 methods numbered from 0 without gaps, each reachable by number
 * and by either name. One test walks the whole range; the other compares chosen methods with
 * numbers and parameter counts written out by hand, then tries names and numbers that must be
 * refused.
 */
#include "addin1c/method_table.h"

#include <set>

#include <gtest/gtest.h>

#include "addin1c/errors.h"

namespace Quen::Component1C::FiscalPrinter {
namespace {

// True only for the expected exception with the expected text; a lookup that succeeds, or fails
// with another text, gives false.
bool notFound(const std::function<void()>& lookup) {
  try {
    lookup();
  } catch (const Errors::CriticalErrorException& e) {
    return e.description() == L"Метод не найден";
  }
  return false;
}

TEST(MethodTableTest, ThirtySixMethodsEachReturningAValue) {
  EXPECT_EQ(getMethodsCount(), 36);
  // A second call goes through initMethodList again and must not change the count.
  EXPECT_EQ(getMethodsCount(), 36);
  std::set<std::wstring> names;
  for (int id = 0; id < 36; ++id) {
    Method m = getMethodDescription(static_cast<MethodId>(id));
    EXPECT_EQ(m.id, id);
    EXPECT_TRUE(m.hasReturnValue) << id;
    // Both languages share one set, so an English name may not repeat a Russian one either; 72
    // different names keep the lookup by name unambiguous.
    EXPECT_TRUE(names.insert(m.englishName).second) << id;
    EXPECT_TRUE(names.insert(m.russianName).second) << id;
    // Either name finds the same record.
    EXPECT_EQ(getMethodDescription(m.englishName).id, id);
    EXPECT_EQ(getMethodDescription(m.russianName).id, id);
    EXPECT_EQ(m.russianName.find(L'ё'), std::wstring::npos) << id;
  }
}

TEST(MethodTableTest, LookupsByNameAndNumber) {
  struct Case {
    const wchar_t* name;
    int id;
    int params;
  };
  const Case kCases[] = {{L"Open", 5, 1},
                         {L"Подключить", 5, 1},
                         {L"GetDataKKT", 10, 2},
                         {L"ПолучитьПараметрыККТ", 10, 2},
                         {L"EquipmentAutoSetup", 34, 5},
                         {L"GetInterfaceRevision", 0, 0},
                         {L"ProcessCheck", 14, 4},
                         {L"НапечататьОтчетБезГашения", 18, 2},
                         {L"ОтчетОТекущемСостоянииРасчетов", 20, 3},
                         {L"SetApplicationInformation", 35, 1}};
  for (const auto& c : kCases) {
    Method m = getMethodDescription(std::wstring(c.name));
    EXPECT_EQ(m.id, c.id) << c.name;
    EXPECT_EQ(m.paramCount, c.params) << c.name;
  }
  for (const wchar_t* name : {L"OPEN", L" Open", L"open", L"НапечататьОтчётБезГашения", L""})
    EXPECT_TRUE(notFound([&] { getMethodDescription(std::wstring(name)); })) << name;
  // The nearest numbers on either side of the valid range 0 to 35.
  for (int id : {-1, 36}) EXPECT_TRUE(notFound([&] { getMethodDescription(static_cast<MethodId>(id)); })) << id;
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter
