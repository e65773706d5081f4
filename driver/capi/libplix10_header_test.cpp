/*
 * Checks the public C header against the driver's own tables, partly while compiling and partly at
 * run time. Static asserts built from the .inc tables prove that each table row has a header
 * constant of the same value, but they cannot see names that only the header has. The tests cover
 * that direction: they rebuild the tables as lists and compare them with what the header scan
 * helpers return for enumerators, macros, functions and comment lines. A final test compares
 * values obtained through C-linkage functions with the C++ view. The tests share no state, so
 * their order does not matter.
 */
#include <cwchar>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/libplix10_header_scan.h"
#include "driver/frame/error_texts.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"

extern "C" {
// C linkage keeps these five names unmangled, so definitions compiled as C can be linked in.
// CCallersSeeTheSameValuesAndSizes compares their results with what C++ sees in the same header.
int plixCapiCEnumSize(void);
int plixCapiCParamSize(void);
// The argument is a selector, not a constant's value: the last test passes 0 to 5 and expects one
// particular header constant for each.
long plixCapiCValue(int which);
const wchar_t* plixCapiCSettingKey(void);
int plixCapiCDeclarationsTypecheck(void);
}

namespace Plix10::CapiTest {
namespace {

// The parameter table and the header agree name by name: a row missing from
// the header or carrying another value does not compile.
#define PLIX_PARAM_FIRST(id, name) PLIX_PARAM(name)
// The two sides belong to different enumerations, so both are widened to long long before
// comparing. The leading :: picks the header's global name; without it the lookup could not be
// relied on to tell the header's constant from the one in Params.
#define PLIX_PARAM(name)                                                                                      \
  static_assert(                                                                                              \
      static_cast<long long>(::LIBPLIX_PARAM_##name) == static_cast<long long>(Params::LIBPLIX_PARAM_##name), \
      "LIBPLIX_PARAM_" #name);
#include "driver/params/param_ids.inc"
#undef PLIX_PARAM_FIRST
#undef PLIX_PARAM

// The same for every named value of the enumeration table.
#define PLIX_ENUM_BEGIN(id, type)
// Group openings expand to nothing here. The shift needs no handling because the Params constant
// on the other side of the comparison already holds the final value.
#define PLIX_ENUM_BEGIN_SHIFTED(id, type, shift)
// The explicit value is dropped on purpose: the assert compares the finished constants, so rows
// with and without a value take the same path.
#define PLIX_ENUM_AT(name, value) PLIX_ENUM(name)
#define PLIX_ENUM(name)                                                                                     \
  static_assert(static_cast<long long>(::LIBPLIX_##name) == static_cast<long long>(Params::LIBPLIX_##name), \
                "LIBPLIX_" #name);
#define PLIX_ENUM_END(type)
#include "driver/params/param_enums.inc"
#undef PLIX_ENUM_BEGIN
#undef PLIX_ENUM_BEGIN_SHIFTED
#undef PLIX_ENUM_AT
#undef PLIX_ENUM
#undef PLIX_ENUM_END

// The error table and the header agree row by row.
#define PLIX_ERROR_ROW(code, name, text) static_assert(static_cast<long long>(::name) == (code), #name);
#include "driver/frame/error_codes.inc"
#undef PLIX_ERROR_ROW

using Rows = std::vector<std::pair<std::string, long long>>;

// Expands the parameter table a second time, now into data. The static asserts stop at names the
// table knows; a list with a size lets a test notice header ids that the table lacks.
Rows parameterTableRows() {
  Rows rows;
// The first row also carries a starting id, which is dropped because the value is taken from the
// Params constant. Both macros must be defined before the include and undefined after it, since
// the same names are defined differently elsewhere in this file.
#define PLIX_PARAM_FIRST(id, name) PLIX_PARAM(name)
#define PLIX_PARAM(name) rows.push_back({"LIBPLIX_PARAM_" #name, Params::LIBPLIX_PARAM_##name});
#include "driver/params/param_ids.inc"
#undef PLIX_PARAM_FIRST
#undef PLIX_PARAM
  return rows;
}

// Flattens the groups of the enumeration table into one list in table order. Group boundaries are
// lost, which is enough because the test looks names up one by one.
Rows enumerationTableRows() {
  Rows rows;
#define PLIX_ENUM_BEGIN(id, type)
#define PLIX_ENUM_BEGIN_SHIFTED(id, type, shift)
#define PLIX_ENUM_AT(name, value) PLIX_ENUM(name)
// The # operator turns the row's name into text while ## builds the constant's identifier, so the
// name and the value of a row cannot drift apart.
#define PLIX_ENUM(name) rows.push_back({"LIBPLIX_" #name, Params::LIBPLIX_##name});
#define PLIX_ENUM_END(type)
#include "driver/params/param_enums.inc"
#undef PLIX_ENUM_BEGIN
#undef PLIX_ENUM_BEGIN_SHIFTED
#undef PLIX_ENUM_AT
#undef PLIX_ENUM
#undef PLIX_ENUM_END
  return rows;
}

TEST(PublicHeaderTest, ParameterIdsAreExactlyTheParameterTable) {
  const Rows table = parameterTableRows();
  const auto header = headerEnumerators("LIBPLIX_PARAM_");
  // Pins the table size, so adding or removing a parameter means changing this number and the
  // equal count in EveryIdLineNamesItsTypeAndDeclaredFunctions.
  ASSERT_EQ(table.size(), 391u);
  // Equal sizes together with the lookups below make the two sets of names equal: the loop finds
  // each table name in the header, and the size leaves no room for a further one.
  EXPECT_EQ(header.size(), table.size()) << "the header has parameter ids the table lacks";
  for (const auto& [name, value] : table) {
    const auto it = header.find(name);
    // Must be an ASSERT: it leaves the test before the next line would dereference an end
    // iterator.
    ASSERT_NE(it, header.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
  // Two fixed points that do not depend on the table. They also show that ids have gaps: 65536 to
  // 66438 spans 903 numbers, while the table has 391 rows, so an id cannot be computed from its
  // row position.
  EXPECT_EQ(header.at("LIBPLIX_PARAM_TEXT"), 65536);
  EXPECT_EQ(header.at("LIBPLIX_PARAM_COUNT_ATTEMPTION_FNM_UPDATE_KEYS"), 66438);
}

// Checks one direction only. The prefix LIBPLIX_ also matches parameter and error names, so the
// header's map is larger than this table and the sizes cannot be compared.
TEST(PublicHeaderTest, EveryNamedParameterValueIsAHeaderConstant) {
  const Rows table = enumerationTableRows();
  const auto header = headerEnumerators("LIBPLIX_");
  ASSERT_EQ(table.size(), 394u);
  for (const auto& [name, value] : table) {
    const auto it = header.find(name);
    ASSERT_NE(it, header.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

// The error table's codes: 0 to 278 with nine gaps, 401-426, 501-504, 601-603.
std::vector<long long> errorTableCodes() {
  // Numbers in the first range that have no row. 13 is among them although the header names it,
  // which is why the next test lists it as a name outside the table.
  const std::set<long long> gaps = {13, 94, 96, 189, 202, 245, 246, 247, 248};
  std::vector<long long> codes;
  for (long long c = 0; c <= 279; ++c)
    if (!gaps.count(c)) codes.push_back(c);
  for (long long c = 401; c <= 426; ++c) codes.push_back(c);
  for (long long c = 501; c <= 504; ++c) codes.push_back(c);
  for (long long c = 601; c <= 603; ++c) codes.push_back(c);
  // The codes come out in ascending order, and ErrorConstantsAreTheErrorTableRows relies on that
  // when it compares them with the rows position by position.
  return codes;
}

// Groups the header's error names by code, then strikes out each table code after checking that it
// has one name. Whatever is left in the map is a named code that the table does not have.
TEST(PublicHeaderTest, EveryErrorCodeHasExactlyOneName) {
  const auto codes = errorTableCodes();
  // The first loop covers 280 numbers, less nine gaps is 271; the other ranges add 26, 4 and 3,
  // which makes 304.
  ASSERT_EQ(codes.size(), 304u);
  // Named codes that are no rows of the table: a code without a text of its
  // own and the bounds of two reserved ranges.
  const std::map<std::string, long long> outsideTable = {{"LIBPLIX_ERROR_INVALID_PARAM", 13},
                                                         {"LIBPLIX_ERROR_BASE_RPC", 600},
                                                         {"LIBPLIX_ERROR_RPC_END", 699},
                                                         {"LIBPLIX_ERROR_USERS_SCRIPTS_BASE", 1000},
                                                         {"LIBPLIX_ERROR_USERS_SCRIPTS_END", 1999}};
  std::map<long long, std::vector<std::string>> namesByCode;
  for (const auto& [name, value] : headerEnumerators("LIBPLIX_ERROR_")) {
    const auto extra = outsideTable.find(name);
    if (extra != outsideTable.end()) {
      EXPECT_EQ(value, extra->second) << name;
      // Keeps the listed exceptions out of the map; otherwise the final loop would report them as
      // codes outside the table.
      continue;
    }
    namesByCode[value].push_back(name);
  }
  // Code 0 is named without the ERROR_ part, so the scan above does not return it. Without this
  // entry the check of code 0 would find no name.
  namesByCode[0].push_back("LIBPLIX_OK");
  EXPECT_EQ(headerEnumerators("LIBPLIX_OK").at("LIBPLIX_OK"), 0);
  for (long long code : codes) {
    // Indexing creates an empty list for a code that has no name, so a missing name shows up as
    // size 0 and a doubled one as size 2, both with the code in the message.
    ASSERT_EQ(namesByCode[code].size(), 1u) << "code " << code;
    namesByCode.erase(code);
  }
  for (const auto& [code, names] : namesByCode)
    ADD_FAILURE() << "named code outside the table: " << code << " " << names.front();
}

TEST(PublicHeaderTest, ErrorConstantsAreTheErrorTableRows) {
  const auto header = headerEnumerators("LIBPLIX_");
  const auto rows = FiscalPrinter::errorTexts();
  const auto codes = errorTableCodes();
  // Equal sizes are a precondition of the loop, which uses one index for both lists.
  ASSERT_EQ(rows.size(), codes.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Compares by position, so a row that is out of order fails here even if its name and code
    // agree.
    EXPECT_EQ(rows[i].code, codes[i]);
    const auto it = header.find(rows[i].constantName);
    ASSERT_NE(it, header.end()) << rows[i].constantName;
    EXPECT_EQ(it->second, rows[i].code) << rows[i].constantName;
  }
}

// The body holds nothing but static asserts: a changed code breaks the build, and at run time the
// test just passes.
TEST(PublicHeaderTest, ErrorNamesThatOtherLayersUseKeepTheirCodes) {
  static_assert(LIBPLIX_OK == 0);
  static_assert(LIBPLIX_ERROR_CONNECTION_DISABLED == 1);
  static_assert(LIBPLIX_ERROR_INTERNAL == 6);
  static_assert(LIBPLIX_ERROR_NO_REQUIRED_PARAM == 8);
  static_assert(LIBPLIX_ERROR_INVALID_SETTINGS == 9);
  static_assert(LIBPLIX_ERROR_NOT_CONFIGURED == 10);
  static_assert(LIBPLIX_ERROR_NOT_SUPPORTED == 11);
  static_assert(LIBPLIX_ERROR_NOT_LOADED == 14);
  static_assert(LIBPLIX_ERROR_FILE_NOT_FOUND == 155);
  static_assert(LIBPLIX_ERROR_INVALID_BARCODE_PARAMS == 157);
  static_assert(LIBPLIX_ERROR_INVALID_GS1 == 405);
  static_assert(LIBPLIX_ERROR_RECEIPT_PARSE_ERROR == 501);
  static_assert(LIBPLIX_ERROR_RCP_SERVER_EXCHANGE == 603);
  // Two codes share each of these texts, so their names differ.
  static_assert(LIBPLIX_ERROR_COMMODITY_NOT_FOUND != LIBPLIX_ERROR_COMMODITY_NOT_FOUND_IN_TABLE);
  static_assert(LIBPLIX_ERROR_TAX_SUM_TOO_MUCH == 128 && LIBPLIX_ERROR_INVALID_TAX_SUM == 243);
}

TEST(PublicHeaderTest, SettingKeysAreTheJsonKeysOfTheSettings) {
  struct Case {
    const wchar_t* constant;
    const wchar_t* key;
  };
  // Written out by hand because a key cannot be derived from its macro name: BT_AUTOENABLE stands
  // for AutoEnableBluetooth, and VALIDATE_MARK becomes ValidateMarks.
  const Case kCases[] = {
      {LIBPLIX_SETTING_LIBRARY_PATH, L"LibraryPath"},
      {LIBPLIX_SETTING_MODEL, L"Model"},
      {LIBPLIX_SETTING_PORT, L"Port"},
      {LIBPLIX_SETTING_BAUDRATE, L"BaudRate"},
      {LIBPLIX_SETTING_BITS, L"Bits"},
      {LIBPLIX_SETTING_PARITY, L"Parity"},
      {LIBPLIX_SETTING_STOPBITS, L"StopBits"},
      {LIBPLIX_SETTING_IPADDRESS, L"IPAddress"},
      {LIBPLIX_SETTING_IPPORT, L"IPPort"},
      {LIBPLIX_SETTING_MACADDRESS, L"MACAddress"},
      {LIBPLIX_SETTING_COM_FILE, L"ComFile"},
      {LIBPLIX_SETTING_USB_DEVICE_PATH, L"UsbDevicePath"},
      {LIBPLIX_SETTING_BT_AUTOENABLE, L"AutoEnableBluetooth"},
      {LIBPLIX_SETTING_BT_AUTODISABLE, L"AutoDisableBluetooth"},
      {LIBPLIX_SETTING_ACCESS_PASSWORD, L"AccessPassword"},
      {LIBPLIX_SETTING_USER_PASSWORD, L"UserPassword"},
      {LIBPLIX_SETTING_OFD_CHANNEL, L"OfdChannel"},
      {LIBPLIX_SETTING_EXISTED_COM_FILES, L"ExistedComFiles"},
      {LIBPLIX_SETTING_SCRIPTS_PATH, L"ScriptsPath"},
      {LIBPLIX_SETTING_DOCUMENTS_JOURNAL_PATH, L"DocumentsJournalPath"},
      {LIBPLIX_SETTING_USE_DOCUMENTS_JOURNAL, L"UseDocumentsJournal"},
      {LIBPLIX_SETTING_AUTO_RECONNECT, L"AutoReconnect"},
      {LIBPLIX_SETTING_INVERT_CASH_DRAWER_STATUS, L"InvertCashDrawerStatus"},
      {LIBPLIX_SETTING_REMOTE_SERVER_ADDR, L"RemoteServerAddr"},
      {LIBPLIX_SETTING_REMOTE_SERVER_CONNECTION_TIMEOUT, L"RemoteServerConnectionTimeout"},
      {LIBPLIX_SETTING_VALIDATE_MARK_WITH_FNM_ONLY, L"ValidateMarksWithFnmOnly"},
      {LIBPLIX_SETTING_AUTO_MEASUREMENT_UNIT, L"AutoMeasurementUnit"},
      {LIBPLIX_SETTING_SILENT_REBOOT, L"SilentReboot"},
      {LIBPLIX_SETTING_LOG_PATHS, L"LogPaths"},
      {LIBPLIX_SETTING_AUTO_TIME_SYNC, L"AutoTimeSync"},
      {LIBPLIX_SETTING_AUTO_TIME_SYNC_TIME, L"AutoTimeSyncTime"},
      {LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS, L"MergeReceiptItems"},
      {LIBPLIX_SETTING_TIME_ZONE, L"TimeZone"},
      {LIBPLIX_SETTING_REMOTE_TIMEOUT, L"RemoteTimeout"},
      {LIBPLIX_SETTING_USE_COMMODITY_NAME_FOR_ADVANCE, L"UseCommodityNameForAdvance"},
  };
  // Compares the wide text, not the pointers, so separate copies of equal literals match.
  for (const auto& c : kCases) EXPECT_STREQ(c.constant, c.key);
  // A setting macro added to the header without a row above makes the counts differ.
  EXPECT_EQ(headerWideTextMacros("LIBPLIX_SETTING_").size(), std::size(kCases));
}

TEST(PublicHeaderTest, SettingValueEnumerations) {
  // Two names for one value, so a switch cannot have a case for both.
  static_assert(LIBPLIX_OFD_CHANNEL_AUTO == LIBPLIX_OFD_CHANNEL_PROTO);
  static_assert(LIBPLIX_PORT_BR_1200 == 1200 && LIBPLIX_PORT_BR_921600 == 921600);
  static_assert(LIBPLIX_TIME_ZONE_DEVICE == 0 && LIBPLIX_TIME_ZONE_11 == 11);
  static_assert(LIBPLIX_MODEL_QUEN_AUTO == 500);
  // The type check adds something the comparison misses: an int constant of -1 would convert to
  // 4294967295 and compare equal. It also rules out an enumerator, since is_unsigned is false for
  // enumeration types.
  static_assert(LIBPLIX_UC_OTHERS == 4294967295u && std::is_unsigned_v<decltype(LIBPLIX_UC_OTHERS)>);
  static_assert(LIBPLIX_LOG_INFO == 2 && LIBPLIX_GUI_PARENT_QT == 1);
  static_assert(LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME == 25);
  static_assert(LIBPLIX_FWT_FIRMWARE == 0 && LIBPLIX_FWT_SCRIPTS == 2);
  EXPECT_EQ(headerEnumerators("LIBPLIX_MERGE_RECEIPT_").size(), 3u);
  EXPECT_EQ(headerEnumerators("LIBPLIX_PORT_PARITY_").size(), 5u);
}

// decltype of a function name gives its exact type, so a change that calls would still accept
// through conversion, such as int to unsigned int, breaks the build.
TEST(PublicHeaderTest, FunctionSignaturesAsCallersUseThem) {
  static_assert(std::is_same_v<decltype(libplix_create), int(libplix_handle*)>);
  static_assert(std::is_same_v<decltype(libplix_create_with_id), int(libplix_handle*, const wchar_t*)>);
  static_assert(std::is_same_v<decltype(libplix_destroy), void(libplix_handle*)>);
  static_assert(std::is_same_v<decltype(libplix_get_version_string), const char*()>);
  static_assert(std::is_same_v<decltype(libplix_error_description), int(libplix_handle, wchar_t*, int)>);
  static_assert(std::is_same_v<decltype(libplix_reset_error), void(libplix_handle)>);
  static_assert(
      std::is_same_v<decltype(libplix_set_single_setting), void(libplix_handle, const wchar_t*, const wchar_t*)>);
  static_assert(std::is_same_v<decltype(libplix_set_param_int), void(libplix_handle, int, unsigned int)>);
  static_assert(std::is_same_v<decltype(libplix_set_non_printable_param_datetime),
                               void(libplix_handle, int, int, int, int, int, int, int)>);
  static_assert(std::is_same_v<decltype(libplix_get_param_int), unsigned int(libplix_handle, int)>);
  static_assert(std::is_same_v<decltype(libplix_get_param_bytearray), int(libplix_handle, int, unsigned char*, int)>);
  static_assert(std::is_same_v<decltype(libplix_get_param_datetime),
                               void(libplix_handle, int, int*, int*, int*, int*, int*, int*)>);
  static_assert(std::is_same_v<decltype(libplix_validate_merge_position_support), int(libplix_handle, wchar_t*, int)>);
  static_assert(std::is_same_v<decltype(libplix_log_write), int(const wchar_t*, int, const wchar_t*)>);
  // 111 functions reflection may run, 44 it may not.
  EXPECT_EQ(headerFunctions().size(), 155u);
}

// The device operations as the operation table lists them.
std::vector<std::string> deviceOperations() {
  // Each row becomes a string followed by a comma, so the included table forms the body of the
  // initializer list. Only the C function's name is used.
  return {
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) #cFunction,
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
  };
}

// The id lines name whole functions, not groups: each list item is a
// declared function, but for the two ids whose use no function list can
// say.
TEST(PublicHeaderTest, EveryIdLineNamesItsTypeAndDeclaredFunctions) {
  const std::set<std::string> functions = headerFunctions();
  const std::set<std::string> types = {"bool", "int", "double", "str", "datetime", "bytearray"};
  const std::map<std::string, std::string> phrases = {{"REMOTE_CALL", "every operation of a remote-connection handle"},
                                                      {"USER_PASSWORD", "no operation (kept out of the log)"}};
  const auto lines = headerParameterLines();
  ASSERT_EQ(lines.size(), 391u);
  for (const auto& [name, line] : lines) {
    SCOPED_TRACE(name + ": " + line.text);
    // Ids marked unused need neither a type nor a function, so the remaining checks would wrongly
    // fail on them.
    if (line.unused) continue;
    EXPECT_FALSE(line.types.empty());
    for (const std::string& type : line.types) EXPECT_TRUE(types.count(type)) << type;
    for (const auto* uses : {&line.readBy, &line.filledBy})
      for (const auto& [function, notes] : *uses) EXPECT_TRUE(functions.count(function)) << function;
    const auto phrase = phrases.find(name);
    if (phrase == phrases.end()) {
      // The streamed front() is evaluated only when the expectation fails, that is when the list
      // has an element, so it does not run on an empty list.
      EXPECT_TRUE(line.strayWords.empty()) << line.strayWords.front();
      EXPECT_FALSE(line.readBy.empty() && line.filledBy.empty());
    } else {
      // The phrase must be the only stray text; a second piece would make the lists differ.
      EXPECT_EQ(line.strayWords, std::vector<std::string>{phrase->second});
    }
  }
}

// A device operation's comment names exactly the ids whose lines name it:
// "Reads" those read by it, "Fills" those filled by it. The task call's
// comment tells its task text in prose and is left out.
TEST(PublicHeaderTest, EveryDeviceOperationNamesWhatItsIdLinesSay) {
  const auto contracts = headerContracts();
  const auto lines = headerParameterLines();
  const auto operations = deviceOperations();
  ASSERT_EQ(operations.size(), 102u);
  for (const std::string& operation : operations) {
    SCOPED_TRACE(operation);
    const auto contract = contracts.find(operation);
    ASSERT_NE(contract, contracts.end());
    // Skipped after the lookup, so this operation must still have a comment even though its ids
    // are not compared.
    if (operation == "libplix_process_json") continue;
    std::set<std::string> reads, fills;
    // Turns the id lines round: they list functions per id, and this collects ids per function.
    // Comparing whole sets catches both an id missing from the operation's comment and one too
    // many.
    for (const auto& [name, line] : lines) {
      if (line.readBy.count(operation)) reads.insert(name);
      if (line.filledBy.count(operation)) fills.insert(name);
    }
    EXPECT_EQ(contract->second.reads, reads) << contract->second.text;
    EXPECT_EQ(contract->second.fills, fills) << contract->second.text;
  }
  // The contracts that say what a caller got wrong before.
  EXPECT_EQ(contracts.at("libplix_read_device_setting").fills, std::set<std::string>{"SETTING_VALUE"});
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the two names would split the macro's arguments.
  EXPECT_EQ(contracts.at("libplix_util_calc_tax").reads, (std::set<std::string>{"SUM", "TAX_TYPE"}));
  EXPECT_EQ(contracts.at("libplix_validate_json").reads, std::set<std::string>{"JSON_DATA"});
  for (const char* receiptStep : {"libplix_open_receipt", "libplix_registration", "libplix_payment"}) {
    EXPECT_TRUE(contracts.at(receiptStep).fills.count("RECEIPT_SIZE")) << receiptStep;
    EXPECT_TRUE(contracts.at(receiptStep).fills.count("RECEIPT_PERCENTAGE_SIZE")) << receiptStep;
  }
  EXPECT_EQ(contracts.at("libplix_upload_picture_cliche").reads,
            contracts.at("libplix_upload_picture_from_file").reads);
  EXPECT_EQ(contracts.at("libplix_upload_picture_cliche").fills, std::set<std::string>{"PICTURE_NUMBER"});
}

// The types the code gives the ids a caller sets (the filled ones are
// checked where the queries run): text where the code reads the text.
TEST(PublicHeaderTest, InputTypesAsTheCodeReadsThem) {
  const auto lines = headerParameterLines();
  const std::map<std::string, std::set<std::string>> cases = {
      {"GTIN", {"str"}},           // fourteen digits, leading zeros kept
      {"SCRIPT_NUMBER", {"int"}},  // a selector of the scripts kind
      {"SETTING_VALUE", {"int", "double", "str"}},
      {"MAC_ADDRESS", {"bytearray", "str"}},  // set as "AA:BB:...", answered as bytes
      {"UC_LAYER_VALUE_2", {"int"}},
      {"ADDITIONAL_DATA", {"bytearray", "str"}},  // written as the text's or the bytes' tag
      {"DOCUMENT_NUMBER_END", {"int"}},
      {"SHIFT_NUMBER_END", {"int"}}};
  for (const auto& [name, types] : cases) EXPECT_EQ(lines.at(name).types, types) << name;
  // Compares how many functions read each of the two ids, not which ones.
  EXPECT_EQ(lines.at("UC_LAYER_VALUE_2").readBy.size(), lines.at("UC_LAYER_VALUE_1").readBy.size());
}

TEST(PublicHeaderTest, CCallersSeeTheSameValuesAndSizes) {
  // The size of an enumeration is the compiler's choice, and C and C++ could choose differently; a
  // mismatch would break passing these types between the two.
  EXPECT_EQ(plixCapiCEnumSize(), static_cast<int>(sizeof(libplix_error)));
  EXPECT_EQ(plixCapiCParamSize(), static_cast<int>(sizeof(libplix_param)));
  EXPECT_EQ(plixCapiCValue(0), LIBPLIX_PARAM_TEXT);
  EXPECT_EQ(plixCapiCValue(1), LIBPLIX_PARAM_COUNT_ATTEMPTION_FNM_UPDATE_KEYS);
  EXPECT_EQ(plixCapiCValue(2), LIBPLIX_ERROR_RCP_SERVER_EXCHANGE);
  EXPECT_EQ(plixCapiCValue(3), LIBPLIX_MCT12_AUTO);
  EXPECT_EQ(plixCapiCValue(4), LIBPLIX_PORT_BR_921600);
  EXPECT_EQ(plixCapiCValue(5), LIBPLIX_MODEL_QUEN_AUTO);
  EXPECT_STREQ(plixCapiCSettingKey(), L"MergeReceiptItems");
  EXPECT_EQ(plixCapiCDeclarationsTypecheck(), 1);
}

}  // namespace
}  // namespace Plix10::CapiTest
