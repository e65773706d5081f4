/*
 * Compares the table of functions a method-call task may call with a list written out by hand,
 * then checks lookup by name: hits, misses, and first use from several threads. Adding, removing
 * or moving a row in the table therefore needs the same edit in kDocumentedOrder, and a changed
 * number of rows also needs a new kMethodCallCount. Entries are compared as function addresses;
 * none of the functions is called, so the tests need no device or handle.
 */
#include "driver/scripts/method_call_table.h"

#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10_header_scan.h"

namespace Plix10::FiscalPrinter::Tasks {
namespace {

// The functions a method-call task may call, in their documented order.
const std::vector<std::string> kDocumentedOrder = {
    "libplix_run_command",
    "libplix_beep",
    "libplix_open_drawer",
    "libplix_cut",
    "libplix_device_poweroff",
    "libplix_device_reboot",
    "libplix_open_shift",
    "libplix_reset_summary",
    "libplix_init_device",
    "libplix_query_data",
    "libplix_cash_income",
    "libplix_cash_outcome",
    "libplix_open_receipt",
    "libplix_cancel_receipt",
    "libplix_close_receipt",
    "libplix_check_document_closed",
    "libplix_receipt_total",
    "libplix_receipt_tax",
    "libplix_registration",
    "libplix_payment",
    "libplix_report",
    "libplix_print_text",
    "libplix_print_cliche",
    "libplix_begin_nonfiscal_document",
    "libplix_end_nonfiscal_document",
    "libplix_print_barcode",
    "libplix_print_picture",
    "libplix_print_picture_by_number",
    "libplix_upload_picture_from_file",
    "libplix_clear_pictures",
    "libplix_write_device_setting_raw",
    "libplix_read_device_setting_raw",
    "libplix_commit_settings",
    "libplix_init_settings",
    "libplix_reset_settings",
    "libplix_write_date_time",
    "libplix_fn_operation",
    "libplix_fn_query_data",
    "libplix_fn_write_attributes",
    "libplix_external_device_power_on",
    "libplix_external_device_power_off",
    "libplix_external_device_write_data",
    "libplix_external_device_read_data",
    "libplix_operator_login",
    "libplix_process_json",
    "libplix_read_device_setting",
    "libplix_write_device_setting",
    "libplix_begin_read_records",
    "libplix_read_next_record",
    "libplix_end_read_records",
    "libplix_user_memory_operation",
    "libplix_continue_print",
    "libplix_init_mgm",
    "libplix_util_form_tlv",
    "libplix_util_mapping",
    "libplix_util_form_nomenclature",
    "libplix_read_model_flags",
    "libplix_line_feed",
    "libplix_flash_firmware",
    "libplix_bluetooth_remove_paired_devices",
    "libplix_download_picture",
    "libplix_upload_pixel_buffer",
    "libplix_download_pixel_buffer",
    "libplix_print_pixel_buffer",
    "libplix_util_convert_tag_value",
    "libplix_parse_marking_code",
    "libplix_call_script",
    "libplix_set_header_lines",
    "libplix_set_footer_lines",
    "libplix_upload_picture_cliche",
    "libplix_upload_picture_memory",
    "libplix_upload_pixel_buffer_cliche",
    "libplix_upload_pixel_buffer_memory",
    "libplix_exec_driver_script",
    "libplix_upload_driver_script",
    "libplix_exec_driver_script_by_id",
    "libplix_write_universal_counters_settings",
    "libplix_read_universal_counters_settings",
    "libplix_query_universal_counters_state",
    "libplix_reset_universal_counters",
    "libplix_cache_universal_counters",
    "libplix_read_universal_counter_sum",
    "libplix_read_universal_counter_quantity",
    "libplix_clear_universal_counters_cache",
    "libplix_disable_ofd_channel",
    "libplix_enable_ofd_channel",
    "libplix_begin_marking_code_validation",
    "libplix_cancel_marking_code_validation",
    "libplix_get_marking_code_validation_status",
    "libplix_accept_marking_code",
    "libplix_decline_marking_code",
    "libplix_update_fnm_keys",
    "libplix_write_sales_notice",
    "libplix_check_marking_code_validations_ready",
    "libplix_clear_marking_code_validation_result",
    "libplix_ping_marking_server",
    "libplix_get_marking_server_status",
    "libplix_is_driver_locked",
    "libplix_get_last_document_journal",
    "libplix_find_document_in_journal",
    "libplix_run_fn_command",
};

TEST(MethodCallTable, HoldsTheDocumentedFunctionsInOrderAllDeclaredInThePublicHeader) {
  std::vector<std::string> names;
  for (const MethodCallRow& row : methodCallRows()) names.push_back(row.name);
  // Vector equality covers length and order, so two swapped rows fail here although lookup by name
  // would still work.
  EXPECT_EQ(names, kDocumentedOrder);
  // The table's array takes its size from kMethodCallCount, so too many rows there do not compile;
  // this line ties the number to the written list.
  EXPECT_EQ(kDocumentedOrder.size(), kMethodCallCount);

  const std::set<std::string> declared = CapiTest::headerFunctions();
  for (const MethodCallRow& row : methodCallRows()) {
    EXPECT_TRUE(declared.count(row.name)) << row.name;
    // Goes from the array through the lookup map and back: a row missing from the map would give
    // null here.
    EXPECT_EQ(findMethodCall(row.name), row.entry) << row.name;
  }
  // Here the function is named by the test itself, so the expected pair does not come from the
  // table under test.
  EXPECT_EQ(findMethodCall("libplix_beep"), &libplix_beep);
}

TEST(MethodCallTable, OnlyTheExactNameIsFound) {
  // The first four differ from a real row by a space or by letter case, the next two lack the
  // prefix or are empty, and the rest are full names that have no row in the table.
  for (const char* name : {"libplix_beep ", " libplix_beep", "LIBPLIX_BEEP", "libplix_Beep", "beep", "",
                           "libplix_set_param_int", "libplix_open", "libplix_destroy", "libplix_error_code",
                           "libplix_validate_json", "libplix_reflection_call", "libplix_util_calc_tax"}) {
    // The quotes make a leading or trailing space, or the empty name, visible in a failure
    // message.
    EXPECT_EQ(findMethodCall(name), nullptr) << '"' << name << '"';
  }
}

TEST(MethodCallTable, FirstLookupsFromManyThreadsAgree) {
  std::vector<std::future<MethodCallEntry>> lookups;
  // The async policy gives each lookup a thread of its own; the default policy could defer them to
  // get() and run them one by one on this thread.
  for (int i = 0; i < 8; ++i)
    lookups.push_back(std::async(std::launch::async, [] { return findMethodCall("libplix_run_fn_command"); }));
  // This name is the last row, so it enters the map last: a thread that saw a half-filled map
  // would get null for it.
  for (auto& lookup : lookups) EXPECT_EQ(lookup.get(), &libplix_run_fn_command);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks
