// The script bridge's list of device operations against the documented list
// and the two other lists of C functions the scripts layer knows: the
// method-call table of the JSON tasks and the reflection table. The three have
// different members on purpose; this pins each difference down.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/libplix10_header_scan.h"
#include "driver/capi/reflect_methods.h"
#include "driver/scripts/method_call_table.h"
#include "driver/scripts/script_engine_test_support.h"

namespace Plix10::Scripts {
namespace {

using Bridge = std::vector<std::pair<std::string, std::string>>;

// Method of `Plix` and the C function it calls (without "libplix_"), in the
// documented order.
const Bridge kDocumented = {
    {"resetParams", "reset_params"},
    {"runCommand", "run_command"},
    {"beep", "beep"},
    {"openDrawer", "open_drawer"},
    {"cut", "cut"},
    {"devicePoweroff", "device_poweroff"},
    {"deviceReboot", "device_reboot"},
    {"openShift", "open_shift"},
    {"resetSummary", "reset_summary"},
    {"initDevice", "init_device"},
    {"queryData", "query_data"},
    {"cashIncome", "cash_income"},
    {"cashOutcome", "cash_outcome"},
    {"openReceipt", "open_receipt"},
    {"cancelReceipt", "cancel_receipt"},
    {"closeReceipt", "close_receipt"},
    {"checkDocumentClosed", "check_document_closed"},
    {"receiptTotal", "receipt_total"},
    {"receiptTax", "receipt_tax"},
    {"registration", "registration"},
    {"payment", "payment"},
    {"report", "report"},
    {"printText", "print_text"},
    {"printCliche", "print_cliche"},
    {"beginNonfiscalDocument", "begin_nonfiscal_document"},
    {"endNonfiscalDocument", "end_nonfiscal_document"},
    {"printBarcode", "print_barcode"},
    {"printPicture", "print_picture"},
    {"printPictureByNumber", "print_picture_by_number"},
    {"uploadPictureFromFile", "upload_picture_from_file"},
    {"clearPictures", "clear_pictures"},
    {"writeDeviceSettingRaw", "write_device_setting_raw"},
    {"readDeviceSettingRaw", "read_device_setting_raw"},
    {"commitSettings", "commit_settings"},
    {"initSettings", "init_settings"},
    {"resetSettings", "reset_settings"},
    {"writeDateTime", "write_date_time"},
    {"fnOperation", "fn_operation"},
    {"fnQueryData", "fn_query_data"},
    {"fnWriteAttributes", "fn_write_attributes"},
    {"externalDevicePowerOn", "external_device_power_on"},
    {"externalDevicePowerOff", "external_device_power_off"},
    {"externalDeviceWriteData", "external_device_write_data"},
    {"externalDeviceReadData", "external_device_read_data"},
    {"operatorLogin", "operator_login"},
    {"readDeviceSetting", "read_device_setting"},
    {"writeDeviceSetting", "write_device_setting"},
    {"beginReadRecords", "begin_read_records"},
    {"readNextRecord", "read_next_record"},
    {"endReadRecords", "end_read_records"},
    {"userMemoryOperation", "user_memory_operation"},
    {"continuePrint", "continue_print"},
    {"initMgm", "init_mgm"},
    {"utilFormTlv", "util_form_tlv"},
    {"utilFormNomenclature", "util_form_nomenclature"},
    {"utilMapping", "util_mapping"},
    {"readModelFlags", "read_model_flags"},
    {"lineFeed", "line_feed"},
    {"flashFirmware", "flash_firmware"},
    {"utilCalcTax", "util_calc_tax"},
    {"downloadPicture", "download_picture"},
    {"bluetoothRemovePairedDevices", "bluetooth_remove_paired_devices"},
    {"utilTagInfo", "util_tag_info"},
    {"utilContainerVersions", "util_container_versions"},
    {"uploadPixelBuffer", "upload_pixel_buffer"},
    {"downloadPixelBuffer", "download_pixel_buffer"},
    {"printPixelBuffer", "print_pixel_buffer"},
    {"utilConvertTagValue", "util_convert_tag_value"},
    {"parseMarkingCode", "parse_marking_code"},
    {"callScript", "call_script"},
    {"setHeaderLines", "set_header_lines"},
    {"setFooterLines", "set_footer_lines"},
    {"uploadPictureCliche", "upload_picture_cliche"},
    {"uploadPictureMemory", "upload_picture_memory"},
    {"uploadPixelBufferCliche", "upload_pixel_buffer_cliche"},
    {"uploadPixelBufferMemory", "upload_pixel_buffer_memory"},
    {"writeUniversalCountersSettings", "write_universal_counters_settings"},
    {"readUniversalCountersSettings", "read_universal_counters_settings"},
    {"queryUniversalCountersState", "query_universal_counters_state"},
    {"resetUniversalCounters", "reset_universal_counters"},
    {"cacheUniversalCounters", "cache_universal_counters"},
    {"readUniversalCounterSum", "read_universal_counter_sum"},
    {"readUniversalCounterQuantity", "read_universal_counter_quantity"},
    {"clearUniversalCountersCache", "clear_universal_counters_cache"},
    {"disableOfdChannel", "disable_ofd_channel"},
    {"enableOfdChannel", "enable_ofd_channel"},
    {"reflectionCall", "reflection_call"},
    {"getRemoteServerInfo", "get_remote_server_info"},
    {"beginMarkingCodeValidation", "begin_marking_code_validation"},
    {"cancelMarkingCodeValidation", "cancel_marking_code_validation"},
    {"getMarkingCodeValidationStatus", "get_marking_code_validation_status"},
    {"acceptMarkingCode", "accept_marking_code"},
    {"declineMarkingCode", "decline_marking_code"},
    {"updateFnmKeys", "update_fnm_keys"},
    {"writeSalesNotice", "write_sales_notice"},
    {"checkMarkingCodeValidationsReady", "check_marking_code_validations_ready"},
    {"clearMarkingCodeValidationResult", "clear_marking_code_validation_result"},
    {"pingMarkingServer", "ping_marking_server"},
    {"getMarkingServerStatus", "get_marking_server_status"},
    {"isDriverLocked", "is_driver_locked"},
    {"getLastDocumentJournal", "get_last_document_journal"},
    {"findDocumentInJournal", "find_document_in_journal"},
    {"runFnCommand", "run_fn_command"},
};

// Each row of the included list becomes a pair of strings through the # operator: a row with
// openDrawer and libplix_open_drawer gives {"openDrawer", "libplix_open_drawer"}. The function is
// only spelled here and not referred to, so a row naming a function that does not exist still
// compiles; the check against the header has to catch it.
#define PLIX_DEVICE_OPERATION(name, function) {#name, #function},
// A vector of pairs and not a map, because row order is part of what the tests compare and a
// repeated row must stay visible.
const Bridge kBridge = {
#include "driver/scripts/plix_device_operations.inc"
};
#undef PLIX_DEVICE_OPERATION

// The C function names alone, in row order and with repeats kept, so that the differences taken
// from them can be compared as ordered lists.
std::vector<std::string> bridgeFunctions() {
  std::vector<std::string> functions;
  for (const auto& [method, function] : kBridge) functions.push_back(function);
  return functions;
}

// The names of `list` that are missing from `others`. Order and repeats of `list` survive: {b, a,
// b} without {a} gives {b, b}. The expected lists below must therefore follow the order of the
// first argument, not of the second.
std::vector<std::string> without(const std::vector<std::string>& list, const std::set<std::string>& others) {
  std::vector<std::string> left;
  for (const std::string& name : list)
    if (!others.count(name)) left.push_back(name);
  return left;
}

// Order, names and number of the rows are pinned first, then each function is looked up among the
// names that the header scan yields.
TEST(ScriptBridgeList, IsTheDocumentedListEveryFunctionDeclared) {
  Bridge documented;
  // The documented list leaves the common prefix out, so it is put back before the comparison:
  // "reset_params" becomes "libplix_reset_params".
  for (const auto& [method, suffix] : kDocumented) documented.emplace_back(method, "libplix_" + suffix);
  // Vector equality is sensitive to position: two swapped rows fail just as a missing or renamed
  // one does.
  EXPECT_EQ(kBridge, documented);
  // Stands beside the equality on purpose: a row added to both lists at once would pass the line
  // above, but still fails here until the number is changed too.
  EXPECT_EQ(kBridge.size(), 103u);
  const std::set<std::string> declared = CapiTest::headerFunctions();
  // EXPECT and not ASSERT, so one run goes through the whole list and prints the name of each
  // function that has no declaration.
  for (const std::string& function : bridgeFunctions()) EXPECT_TRUE(declared.count(function)) << function;
}

// The bridge has what a script needs beside the device operations (the input
// reset, the utilities, the reflection call); the method-call table has the
// script and JSON operations that a script may not start again from inside.
TEST(ScriptBridgeList, DiffersFromTheMethodCallTableOnlyWhereIntended) {
  // The same names are kept twice: the set answers the lookups, the vector keeps the table's order
  // for the second difference.
  std::set<std::string> methodCalls;
  std::vector<std::string> methodCallOrder;
  for (const FiscalPrinter::Tasks::MethodCallRow& row : FiscalPrinter::Tasks::methodCallRows()) {
    methodCalls.insert(row.name);
    methodCallOrder.push_back(row.name);
  }
  const std::vector<std::string> bridge = bridgeFunctions();
  const std::set<std::string> bridgeSet(bridge.begin(), bridge.end());
  // What the bridge has and the table lacks, in bridge order. With 103 rows and six of them named
  // here, 97 functions are common to both lists. A new device operation entered in the bridge
  // alone turns up here as a seventh name.
  EXPECT_EQ(without(bridge, methodCalls),
            (std::vector<std::string>{"libplix_reset_params", "libplix_util_calc_tax", "libplix_util_tag_info",
                                      "libplix_util_container_versions", "libplix_reflection_call",
                                      "libplix_get_remote_server_info"}));
  // The opposite direction, in the order of the method-call table. Adding one of these four to the
  // bridge shortens this list and fails the test, as does moving their rows about in the table.
  EXPECT_EQ(without(methodCallOrder, bridgeSet),
            (std::vector<std::string>{"libplix_process_json", "libplix_exec_driver_script",
                                      "libplix_upload_driver_script", "libplix_exec_driver_script_by_id"}));
}

// The relation is one-sided: the reflection table must contain the whole bridge, while its own
// extra entries are listed by name.
TEST(ScriptBridgeList, EveryBridgeFunctionCanBeReflected) {
  std::set<std::string> reflected;
  // The table yields string views, and a set of std::string is searched by std::string, so the
  // names are converted here and again in the loop below.
  for (std::string_view name : Utils::Reflect::methodNames()) reflected.emplace(name);
  const std::vector<std::string> bridge = bridgeFunctions();
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // functions that cannot be reflected.
  EXPECT_EQ(without(bridge, reflected), std::vector<std::string>{});
  const std::set<std::string> bridgeSet(bridge.begin(), bridge.end());
  std::vector<std::string> reflectedOnly;
  for (std::string_view name : Utils::Reflect::methodNames())
    if (!bridgeSet.count(std::string(name))) reflectedOnly.emplace_back(name);
  // Eight names in reflection-table order: opening, closing and configuring the driver, the JSON
  // and script operations, and the validation. A function added to reflection only must be entered
  // here.
  EXPECT_EQ(reflectedOnly, (std::vector<std::string>{"libplix_apply_single_settings", "libplix_open", "libplix_close",
                                                     "libplix_process_json", "libplix_exec_driver_script",
                                                     "libplix_upload_driver_script", "libplix_exec_driver_script_by_id",
                                                     "libplix_validate_json"}));
}

// `Plix` shows exactly the bridge's methods after its own 25, in list order.
class ScriptBridgeObject : public Testing::ScriptContextTest {};

// Builds the JSON text that the script should return and compares it as a whole, so a wrong name,
// a wrong order and a surplus method all show in one message.
TEST_F(ScriptBridgeObject, PlixEnumeratesTheBridgeInListOrder) {
  std::wstring want = L"[";
  // Widening character by character is enough because the method names are plain ASCII
  // identifiers. Each name brings its own quotes and a trailing comma.
  for (const auto& [method, function] : kBridge) want += L"\"" + std::wstring(method.begin(), method.end()) + L"\",";
  // Turns the last comma into the closing bracket: ["a","b", becomes ["a","b"]. This relies on the
  // list having at least one row; otherwise the opening bracket would be overwritten.
  want.back() = L']';
  // Object.keys gives such names in the order in which they were defined, so this also checks the
  // order of definition. The 25 has to change whenever `Plix` gains or loses a method of its own,
  // or the slice starts at the wrong place.
  EXPECT_EQ(exec(L"return Object.keys(Plix).slice(25);"), want);
}

}  // namespace
}  // namespace Plix10::Scripts
