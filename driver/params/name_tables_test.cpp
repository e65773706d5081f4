/*
 * Checks the two lookup tables that turn parameter ids, and pairs of id and value, into their
 * LIBPLIX_ names. The fixture fills both before each test, and the tests read them through free
 * functions, so the tables are state shared by the whole process. Expected names and totals are
 * literals here, so an entry dropped from or shifted in the lists shows up as a mismatch. A new
 * parameter name changes the total 391 and a new value name the total 394, and each total recurs
 * in several tests.
 */
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "driver/params/enum_names.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"
#include "driver/params/property_names.h"
#include "driver/utils/exception.h"

namespace Plix10::Params {
namespace {

// gtest builds a new fixture for each test, but the tables live outside it, so from the second
// test in a process on, SetUp fills tables that are already full.
class NameTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FiscalPrinter::initPropertyNames();
    FiscalPrinter::initEnumNames();
  }
};

TEST_F(NameTablesTest, ParameterTableHoldsEveryBlockAndNothingBetween) {
  // A run of consecutive ids with both ends included. A block of one id, such as 65753, has first
  // equal to last and carries the same name twice.
  struct Block {
    int32_t first, last;
    const wchar_t* firstName;
    const wchar_t* lastName;
  };
  const Block kBlocks[] = {
      {65536, 65609, L"LIBPLIX_PARAM_TEXT", L"LIBPLIX_PARAM_UNIT_TYPE"},
      {65613, 65712, L"LIBPLIX_PARAM_SUM", L"LIBPLIX_PARAM_LK_USER_CODE"},
      {65714, 65721, L"LIBPLIX_PARAM_DEFER", L"LIBPLIX_PARAM_PRINT_FOOTER"},
      {65727, 65749, L"LIBPLIX_PARAM_ETHERNET_CONFIG_TIMEOUT", L"LIBPLIX_PARAM_REPORT_ELECTRONICALLY"},
      {65753, 65753, L"LIBPLIX_PARAM_VERSION", L"LIBPLIX_PARAM_VERSION"},
      {65755, 65820, L"LIBPLIX_PARAM_CAP_DISABLE_PRINT_REPORTS", L"LIBPLIX_PARAM_RECEIPTS_SUM"},
      {65822, 65822, L"LIBPLIX_PARAM_UNIVERSAL_COUNTERS_FAULT", L"LIBPLIX_PARAM_UNIVERSAL_COUNTERS_FAULT"},
      {65826, 65837, L"LIBPLIX_PARAM_MARKING_CODE_TYPE", L"LIBPLIX_PARAM_RPC_DRIVER_VERSION"},
      {65840, 65932, L"LIBPLIX_PARAM_COMMODITIES_TABLE_FAULT", L"LIBPLIX_PARAM_RECEIPT_TAPE_PATH_LENGTH"},
      {65935, 65944, L"LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE", L"LIBPLIX_PARAM_OVERWRITE"},
      {66436, 66438, L"LIBPLIX_PARAM_LAST_SUCCESS_FNM_UPDATE_KEYS_DATE_TIME",
       L"LIBPLIX_PARAM_COUNT_ATTEMPTION_FNM_UPDATE_KEYS"},
  };
  size_t rows = 0;
  for (const Block& b : kBlocks) {
    EXPECT_EQ(propertyNameAsString(b.first), b.firstName);
    EXPECT_EQ(propertyNameAsString(b.last), b.lastName);
    // The two ends are compared by text; the ids between them are checked only for having some
    // name.
    for (int32_t id = b.first; id <= b.last; ++id) EXPECT_NE(findPropertyName(id), nullptr) << id;
    // The neighbours of a block must be nameless, here 65612 before 65613. The outermost
    // neighbours, 65535 and 66439, lie outside the family and are left to the next test, which
    // expects their digits.
    if (b.first > kFirstParamId) {
      EXPECT_EQ(findPropertyName(b.first - 1), nullptr) << b.first - 1;
    }
    if (b.last < kLastParamId) {
      EXPECT_EQ(findPropertyName(b.last + 1), nullptr) << b.last + 1;
    }
    // Both ends count: 65536 to 65609 gives 74 rows and 65613 to 65712 gives 100.
    rows += b.last - b.first + 1;
  }
  EXPECT_EQ(std::size(kBlocks), 11u);
  EXPECT_EQ(rows, 391u);
  // Every id of the blocks was found above, so a table of exactly that many rows has no room for a
  // name in the gaps between them.
  EXPECT_EQ(propertyNameCount(), 391u);
}

TEST_F(NameTablesTest, ParameterLookupByIdAndOutsideTheFamily) {
  EXPECT_EQ(propertyNameAsString(65563), L"LIBPLIX_PARAM_USE_ONLY_TAX_TYPE");
  EXPECT_EQ(propertyNameAsString(65645), L"LIBPLIX_PARAM_JSON_DATA");
  EXPECT_EQ(propertyNameAsString(65833), L"LIBPLIX_PARAM_METHOD_DATA");
  EXPECT_EQ(propertyNameAsString(65834), L"LIBPLIX_PARAM_METHOD_RESULT");
  EXPECT_EQ(propertyNameAsString(65573), L"LIBPLIX_PARAM_USER_PASSWORD");
  // An entry of param_ids.inc without its own id takes the previous one plus one, so a line lost
  // or added in the list would move the constants after it up to the next explicit id.
  EXPECT_EQ(LIBPLIX_PARAM_USER_PASSWORD, 65573);
  EXPECT_EQ(LIBPLIX_PARAM_COUNT_ATTEMPTION_FNM_UPDATE_KEYS, 66438);
  // All three lie inside the family but in gaps: 65945 follows the block that ends at 65944, 66435
  // precedes the one that starts at 66436, and 66000 is well between the two.
  for (int32_t id : {65945, 66000, 66435}) EXPECT_EQ(propertyNameAsString(id), L"") << id;
  // Just past kLastParamId, as 65535 is just before kFirstParamId: outside the range the id is
  // shown as its decimal number, sign included.
  EXPECT_EQ(propertyNameAsString(66439), L"66439");
  EXPECT_EQ(propertyNameAsString(65535), L"65535");
  EXPECT_EQ(propertyNameAsString(1008), L"1008");
  EXPECT_EQ(propertyNameAsString(-1), L"-1");
  // Lookups of ids without a row added nothing.
  EXPECT_EQ(propertyNameCount(), 391u);
}

// The log's parameter lines take the name and the id's digits without
// building strings: they must read as the strings did.
TEST_F(NameTablesTest, NameViewAndDigitsReadAsTheNameAndTheNumber) {
  // Named ids, ids in gaps and ids outside the family, then the edge cases of writing digits:
  // zero, the step from one digit to two, negative numbers, and INT32_MIN, whose magnitude does
  // not fit in an int32_t and whose text is the longest at 11 characters.
  const int32_t kIds[] = {65563, 65645, 65573, 65945, 66435, 66438, 66439,     65535,
                          1008,  0,     9,     10,    -1,    -10,   INT32_MAX, INT32_MIN};
  for (int32_t id : kIds) {
    // Kept as a local so that it is still alive when the name view built with it is read two lines
    // below.
    const IdDigits digits(id);
    EXPECT_EQ(std::wstring(digits.text()), std::to_wstring(id)) << id;
    EXPECT_EQ(std::wstring(propertyNameView(id, digits)), propertyNameAsString(id)) << id;
  }
}

TEST_F(NameTablesTest, ParameterNamesAreUnique) {
  std::set<std::wstring> names;
  // Walks all 903 ids from 65536 to 66438, gaps included; the 512 without a name return null and
  // are skipped.
  for (int32_t id = kFirstParamId; id <= kLastParamId; ++id)
    if (const std::wstring* name = findPropertyName(id)) {
      // insert() reports false for a name already in the set, so the message gives the second id
      // that carries it.
      EXPECT_TRUE(names.insert(*name).second) << id;
    }
  EXPECT_EQ(names.size(), 391u);
}

TEST_F(NameTablesTest, FillingAgainChangesNothing) {
  // The addresses are kept, not the texts, so the checks below also fail if a second fill rebuilds
  // the entries elsewhere. Code holding a returned pointer depends on this.
  const std::wstring* before = findPropertyName(65536);
  const std::wstring* enumBefore = findEnumName(65577, 0);
  FiscalPrinter::initPropertyNames();
  FiscalPrinter::initEnumNames();
  EXPECT_EQ(findPropertyName(65536), before);
  EXPECT_EQ(findEnumName(65577, 0), enumBefore);
  EXPECT_EQ(propertyNameCount(), 391u);
  EXPECT_EQ(enumNameIdCount(), 48u);
  EXPECT_EQ(enumNameRowCount(), 394u);
}

TEST_F(NameTablesTest, MissingParameterErrorNamesTheParameter) {
  Utils::NoRequiredParamException error(LIBPLIX_PARAM_TAX_TYPE);
  EXPECT_NE(error.description().find(L"LIBPLIX_PARAM_TAX_TYPE"), std::wstring::npos) << error.what();
  // 1008 is a fiscal tag outside the parameter family, so the message can identify it only by its
  // digits.
  Utils::NoRequiredParamException tag(1008);
  EXPECT_NE(tag.description().find(L"1008"), std::wstring::npos) << tag.what();
}

TEST_F(NameTablesTest, EnumerationTableHoldsEveryFamilyWithItsBoundaries) {
  struct Family {
    int32_t id;
    // Counts the named values, which is fewer than the span when the family has holes: 65545 runs
    // from 0 to 10, eleven values, but has 9 rows.
    size_t rows;
    int32_t firstValue;
    const wchar_t* firstName;
    int32_t lastValue;
    const wchar_t* lastName;
  };
  // Id 65587 joins two enums under one id: the LIBPLIX_DT_ values, and the firmware types moved up
  // by kFirmwareFlashOffset, so LIBPLIX_FWT_SCRIPTS, whose constant is 2, is expected at 1002.
  const Family kFamilies[] = {
      {1057, 8, 0, L"LIBPLIX_AT_NONE", 64, L"LIBPLIX_AT_ANOTHER"},
      {1062, 7, 0, L"LIBPLIX_TT_DEFAULT", 32, L"LIBPLIX_TT_PATENT"},
      {2105, 3, 0, L"LIBPLIX_ORR_CORRECT", 2, L"LIBPLIX_ORR_UNRECOGNIZED"},
      {2109, 3, 1, L"LIBPLIX_OIS_ESTIMATED_STATUS_CORRECT", 3, L"LIBPLIX_OIS_SALE_STOPPED"},
      {65537, 3, 0, L"LIBPLIX_TW_NONE", 2, L"LIBPLIX_TW_CHARS"},
      {65538, 3, 0, L"LIBPLIX_ALIGNMENT_LEFT", 2, L"LIBPLIX_ALIGNMENT_RIGHT"},
      {65545, 9, 0, L"LIBPLIX_RT_CLOSED", 10, L"LIBPLIX_RT_BUY_RETURN_CORRECTION"},
      {65546, 25, 0, L"LIBPLIX_RT_CLOSE_SHIFT", 24, L"LIBPLIX_RT_CLICHE_PICTURES"},
      {65552, 2, 0, L"LIBPLIX_CT_FULL", 1, L"LIBPLIX_CT_PART"},
      {65564, 11, 0, L"LIBPLIX_PT_CASH", 10, L"LIBPLIX_PT_ADD_INFO"},
      {65569, 16, 0, L"LIBPLIX_TAX_DEPARTMENT", 15, L"LIBPLIX_TAX_INVALID"},
      {65571, 2, 0, L"LIBPLIX_TM_POSITION", 1, L"LIBPLIX_TM_UNIT"},
      {65577, 15, 0, L"LIBPLIX_BT_EAN_8", 14, L"LIBPLIX_BT_CODE_39_EXTENDED"},
      {65580, 10, 0, L"LIBPLIX_BC_DEFAULT", 9, L"LIBPLIX_BC_8"},
      {65587, 58, 0, L"LIBPLIX_DT_STATUS", 1002, L"LIBPLIX_FWT_SCRIPTS"},
      {65592, 3, 0, L"LIBPLIX_SS_CLOSED", 2, L"LIBPLIX_SS_EXPIRED"},
      {65609, 5, 0, L"LIBPLIX_UT_FIRMWARE", 4, L"LIBPLIX_UT_BOOT"},
      {65615, 2, 0, L"LIBPLIX_CT_ROLLUP", 1, L"LIBPLIX_CT_RESETTABLE"},
      {65616, 2, 0, L"LIBPLIX_SCT_OVERALL", 1, L"LIBPLIX_SCT_FORWARD"},
      {65622, 25, 0, L"LIBPLIX_FNDT_TAG_VALUE", 24, L"LIBPLIX_FNDT_NOTIFICATION_STATUS"},
      {65629, 5, 0, L"LIBPLIX_FFD_UNKNOWN", 120, L"LIBPLIX_FFD_1_2"},
      {65635, 3, 0, L"LIBPLIX_FNT_DEBUG", 2, L"LIBPLIX_FNT_UNKNOWN"},
      {65647, 4, 0, L"LIBPLIX_FNOP_REGISTRATION", 3, L"LIBPLIX_FNOP_CLOSE_ARCHIVE"},
      {65648, 5, 0, L"LIBPLIX_FNS_INITIAL", 15, L"LIBPLIX_FNS_ACCESS_ARCHIVE"},
      {65655, 3, 0, L"LIBPLIX_PST_POWER_SUPPLY", 2, L"LIBPLIX_PST_BATTERY"},
      {65668, 12, 0, L"LIBPLIX_RT_LAST_DOCUMENT_LINES", 12, L"LIBPLIX_RT_SCRIPTS_INFO"},
      {65695, 4, 0, L"LIBPLIX_NT_FURS", 3, L"LIBPLIX_NT_SHOES"},
      {65697, 11, 1, L"LIBPLIX_FN_DOC_REGISTRATION", 41, L"LIBPLIX_FN_DOC_BSO_CORRECTION"},
      {65703, 6, 0, L"LIBPLIX_UMO_GET_SIZE", 5, L"LIBPLIX_UMO_COMMIT"},
      {65714, 4, 0, L"LIBPLIX_DEFER_NONE", 3, L"LIBPLIX_DEFER_OVERLAY"},
      {65740, 11, 0, L"LIBPLIX_TAG_TYPE_STLV", 10, L"LIBPLIX_TAG_TYPE_BOOL"},
      {65775, 4, 0, L"LIBPLIX_SCRIPT_EXECUTABLE", 3, L"LIBPLIX_SCRIPT_LIBRARY"},
      {65786, 10, 0, L"LIBPLIX_UCL_UNUSED", 9, L"LIBPLIX_UCL_USER_6"},
      {65816, 2, 0, L"LIBPLIX_FNCT_SHIFT", 1, L"LIBPLIX_FNCT_NON_NULLABLE"},
      {65826, 7, 0, L"LIBPLIX_MCT12_UNKNOWN", 256, L"LIBPLIX_MCT12_AUTO"},
      {65828, 3, 0, L"LIBPLIX_ST_NUMBER", 2, L"LIBPLIX_ST_BOOL"},
      {65846, 7, 1, L"LIBPLIX_MES_PIECE_SOLD", 255, L"LIBPLIX_MES_UNCHANGED"},
      {65848, 5, 0, L"LIBPLIX_CER_CHECKED", 4, L"LIBPLIX_CER_OTHER"},
      {65851, 24, 0, L"LIBPLIX_IU_PIECE", 255, L"LIBPLIX_IU_OTHER"},
      {65865, 5, 0, L"LIBPLIX_MCS_BLOCK", 4, L"LIBPLIX_MCS_MARK_STATE_ANSWER_B6"},
      {65869, 5, 0, L"LIBPLIX_NFM_LESS_50_PERCENT", 4, L"LIBPLIX_NFM_OUT_OF_MEMORY"},
      {65872, 16, 0, L"LIBPLIX_DT_CLOSED", 21, L"LIBPLIX_DT_DOCUMENT_COPY"},
      {65883, 4, 0, L"LIBPLIX_MCS_NOT_EXECUTED", 3, L"LIBPLIX_MCS_RESULT_IS_RECIEVED"},
      {65884, 5, 0, L"LIBPLIX_MCT_AUTONOMOUS", 4, L"LIBPLIX_MCT_QUERY_NOT_FORM"},
      {65885, 8, 0, L"LIBPLIX_MCST_WAITING_FOR_TASK", 7, L"LIBPLIX_MCST_WAITING_FOR_REPEAT"},
      {65915, 3, 0, L"LIBPLIX_PLATFORM_UNKNOWN", 50, L"LIBPLIX_PLATFORM_50"},
      {65923, 3, 0, L"LIBPLIX_RPF_ELECTRONIC_AND_PRINT", 2, L"LIBPLIX_RPF_ONLY_PRINT"},
      {65931, 3, 0, L"LIBPLIX_PET_STRINGS", 2, L"LIBPLIX_PET_FISCAL_DOCUMENT"},
  };
  size_t total = 0;
  std::set<std::wstring> names;
  for (const Family& f : kFamilies) {
    // Stops the test on a null, because the next line dereferences the result.
    ASSERT_NE(findEnumName(f.id, f.firstValue), nullptr) << f.id;
    EXPECT_EQ(*findEnumName(f.id, f.firstValue), f.firstName);
    ASSERT_NE(findEnumName(f.id, f.lastValue), nullptr) << f.id;
    EXPECT_EQ(*findEnumName(f.id, f.lastValue), f.lastName);
    // Only the values just outside the family are checked here; a wrong number of names inside it
    // is caught by the row count below.
    EXPECT_EQ(findEnumName(f.id, f.firstValue - 1), nullptr) << f.id;
    EXPECT_EQ(findEnumName(f.id, f.lastValue + 1), nullptr) << f.id;
    size_t rows = 0;
    // Reaches one past each extreme of the list, whose smallest first value is 0 and largest last
    // value 1002, so one loop serves all families.
    for (int32_t v = -1; v <= 1003; ++v)
      if (const std::wstring* name = findEnumName(f.id, v)) {
        ++rows;
        // The set is shared by all families, so a name must be unique across ids too, not just
        // within its own.
        EXPECT_TRUE(names.insert(*name).second) << *name;
      }
    EXPECT_EQ(rows, f.rows) << f.id;
    total += rows;
  }
  EXPECT_EQ(std::size(kFamilies), 48u);
  EXPECT_EQ(total, 394u);
  EXPECT_EQ(enumNameIdCount(), 48u);
  // Compares the rows found by the scan with the table's own count, so a row under an unlisted id
  // or beyond the scanned values would make the two differ.
  EXPECT_EQ(enumNameRowCount(), 394u);
}

TEST_F(NameTablesTest, EnumerationPairsFromTheList) {
  struct Case {
    int32_t id, value;
    const wchar_t* name;
  };
  // Mostly values from inside the families, which the boundary test counts but does not compare by
  // text.
  const Case kNamed[] = {
      {65577, 0, L"LIBPLIX_BT_EAN_8"},
      {65826, 256, L"LIBPLIX_MCT12_AUTO"},
      {65851, 255, L"LIBPLIX_IU_OTHER"},
      {65851, 51, L"LIBPLIX_IU_GKAL"},
      {1062, 32, L"LIBPLIX_TT_PATENT"},
      {65629, 105, L"LIBPLIX_FFD_1_0_5"},
      {65931, 0, L"LIBPLIX_PET_STRINGS"},
      {65587, 1000, L"LIBPLIX_FWT_FIRMWARE"},
      {65587, 1002, L"LIBPLIX_FWT_SCRIPTS"},
      {65587, 0, L"LIBPLIX_DT_STATUS"},
      {65587, 2, L"LIBPLIX_DT_UNIT_VERSION"},
      {65587, 5, L"LIBPLIX_DT_REGISTRATIONS_SUM"},
      {65587, 47, L"LIBPLIX_DT_FONT_INFO"},
      {65587, 49, L"LIBPLIX_DT_LAST_SENT_ISM_NOTICE_DATE_TIME"},
      {65587, 50, L"LIBPLIX_DT_MCU_INFO"},
      {65569, 7, L"LIBPLIX_TAX_VAT20"},
      {65545, 4, L"LIBPLIX_RT_BUY"},
      {65872, 11, L"LIBPLIX_DT_OFD_EXCHANGE_STATUS"},
      {65872, 12, L"LIBPLIX_DT_RECEIPT_SELL_CORRECTION"},
      {65872, 20, L"LIBPLIX_DT_DOCUMENT_SERVICE"},
      {65668, 5, L"LIBPLIX_RT_FN_REGISTRATION_TLVS"},
      {65846, 255, L"LIBPLIX_MES_UNCHANGED"},
  };
  for (const Case& c : kNamed) {
    const std::wstring* name = findEnumName(c.id, c.value);
    ASSERT_NE(name, nullptr) << c.id << "/" << c.value;
    EXPECT_EQ(*name, c.name);
  }
  // Values without a name under ids that do have a family. For 65668, 12 rows over 0 to 12 leave a
  // single hole, which is 4; 1001 lies between the two named firmware types.
  const std::pair<int32_t, int32_t> kUnnamed[] = {{65587, 1001}, {65587, 4}, {65587, 48}, {65545, 3}, {65545, 6},
                                                  {65648, 2},    {65872, 9}, {65697, 0},  {65668, 4}, {65846, 7}};
  for (const auto& [id, value] : kUnnamed) EXPECT_EQ(findEnumName(id, value), nullptr) << id << "/" << value;
  // These ids have no family at all, which hasEnumNames tells from the id alone, unlike a null
  // from findEnumName, which may just mean an unnamed value.
  for (int32_t id : {1055, 1209, 1222, 65627, 65628, 65692, 65693, 65790, 65794, 65798, 65819})
    EXPECT_FALSE(hasEnumNames(id)) << id;
  EXPECT_TRUE(hasEnumNames(2109));
  // The failed lookups must not have inserted rows, as indexing a std::map would.
  EXPECT_EQ(enumNameRowCount(), 394u);
}

TEST_F(NameTablesTest, ConstantsKeepTheirOwnValues) {
  // The constant stays 0 although the name table lists this name under 1000; the offset belongs to
  // the table alone.
  EXPECT_EQ(LIBPLIX_FWT_FIRMWARE, 0);
  EXPECT_EQ(LIBPLIX_FWT_SCRIPTS, 2);
  EXPECT_EQ(LIBPLIX_TAX_VAT20, 7);
  EXPECT_EQ(LIBPLIX_BT_QR, 11);
  EXPECT_EQ(LIBPLIX_MCT12_AUTO, 256);
  // Entries without an explicit value count up from the one before, so a late constant like this
  // one reveals a shift earlier in its enum.
  EXPECT_EQ(LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH, 57);
  EXPECT_EQ(LIBPLIX_PARAM_DATA_TYPE, 65587);
}

}  // namespace
}  // namespace Plix10::Params
