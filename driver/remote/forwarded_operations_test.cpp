// The forwarded operation lists come from the one operation list; they
// must be the two devices' tables, member for member and in order.
#include "driver/remote/forwarded_operations.h"

#include <gtest/gtest.h>

#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// The tables, with the two exported names that replace the tables' own
// ("libplix_init_settings" and "libplix_get_last_document_journal").
const char* const kRpcTable =
    "run_command beep open_drawer query_data cut device_poweroff open_shift reset_summary init_device cash_income "
    "cash_outcome print_cliche begin_nonfiscal_document end_nonfiscal_document print_picture_by_number "
    "clear_pictures init_settings reset_settings write_date_time fn_query_data fn_write_attributes report "
    "print_text open_receipt cancel_receipt registration close_receipt check_document_closed receipt_total "
    "receipt_tax payment fn_operation print_picture print_barcode upload_picture_from_file "
    "write_device_setting_raw read_device_setting_raw commit_settings operator_login read_device_setting "
    "write_device_setting begin_read_records read_next_record end_read_records device_reboot "
    "user_memory_operation continue_print init_mgm read_model_flags line_feed flash_firmware "
    "bluetooth_remove_paired_devices download_picture upload_pixel_buffer download_pixel_buffer "
    "print_pixel_buffer parse_marking_code call_script set_header_lines set_footer_lines upload_picture_cliche "
    "upload_picture_memory upload_pixel_buffer_cliche upload_pixel_buffer_memory "
    "write_universal_counters_settings read_universal_counters_settings query_universal_counters_state "
    "reset_universal_counters cache_universal_counters read_universal_counter_sum "
    "read_universal_counter_quantity clear_universal_counters_cache disable_ofd_channel enable_ofd_channel "
    "begin_marking_code_validation cancel_marking_code_validation get_marking_code_validation_status "
    "accept_marking_code decline_marking_code update_fnm_keys write_sales_notice "
    "check_marking_code_validations_ready clear_marking_code_validation_result ping_marking_server "
    "get_marking_server_status get_last_document_journal find_document_in_journal run_fn_command";

// Turns short names into exported ones, so "beep cut" gives libplix_beep and libplix_cut in that
// order. The pieces of kRpcTable end in a space because adjacent literals are joined without a
// separator, which would fuse two names into one.
std::vector<std::string> table(const std::string& names) {
  std::vector<std::string> list;
  for (const std::string& name : Utils::StringUtils::split(names, " ", false)) list.push_back("libplix_" + name);
  return list;
}

// Works on its own copy of the list. `after` is a short name that gets the prefix here, while
// `names` must already carry it. `after` has to be in the list, because the insertion point is one
// past the element found.
std::vector<std::string> insertAfter(std::vector<std::string> list, const std::string& after,
                                     const std::vector<std::string>& names) {
  auto at = std::find(list.begin(), list.end(), "libplix_" + after);
  list.insert(at + 1, names.begin(), names.end());
  return list;
}

TEST(ForwardedOperationsTest, TheRemoteConnectionDeviceForwardsEightyEight) {
  // The size is checked apart from the contents, so a row added or lost shows up as a plain number
  // beside the long list comparison.
  EXPECT_EQ(rpcForwardedMethods().size(), 88u);
  EXPECT_EQ(rpcForwardedMethods(), table(kRpcTable));
}

TEST(ForwardedOperationsTest, TheAndroidDeviceAlsoForwardsTasksScriptsAndTheGuiMapping) {
  std::vector<std::string> expected = table(kRpcTable);
  // Each insertion is anchored to the name that precedes it in the operation table, so the test
  // fixes the position of the extra names as well as their presence. Moving a row in the table
  // therefore breaks this test even when the set of names is unchanged.
  expected = insertAfter(expected, "operator_login", {"libplix_process_json"});
  expected = insertAfter(expected, "write_device_setting", {"libplix_util_mapping"});
  // The three script operations are neighbours in the table and go in as one block, in table
  // order.
  expected =
      insertAfter(expected, "upload_pixel_buffer_memory",
                  {"libplix_exec_driver_script", "libplix_upload_driver_script", "libplix_exec_driver_script_by_id"});
  // 88 shared names plus 1 for JSON tasks, 1 for the mapping and 3 for scripts make 93.
  EXPECT_EQ(androidForwardedMethods().size(), 93u);
  EXPECT_EQ(androidForwardedMethods(), expected);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
