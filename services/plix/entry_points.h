// The driver library's entry points that the services call, as one list
// each, so that the table, its binding and the operations cannot drift
// apart. Every slot is typed from the library's own header.
//
// PLIX_OBJECT_SLOTS(X)     X(slot, entry): the driver object's own calls
// PLIX_OPERATIONS(X)       X(Method, entry): the operations that take only
//                          the handle and answer 0 on success
// PLIX_SLOTS(X)            X(slot, entry): the whole table, in binding order
//
// The remote-connection server and the task service are built with
// PLIX_BINDING_WITHOUT_MARKING: their drivers predate the marking-code
// checks, the key update and the sales notice, so their table and driver
// object leave those eleven out.
#pragma once

#include "driver/capi/libplix10.h"

// The log slot keeps the short name its callers know and holds the call that
// links the line to the handle.
#define PLIX_OBJECT_SLOTS(X)                                                              \
  X(libplix_create, libplix_create)                                                       \
  X(libplix_create_with_id, libplix_create_with_id)                                       \
  X(libplix_destroy, libplix_destroy)                                                     \
  X(libplix_get_version_string, libplix_get_version_string)                               \
  X(libplix_set_settings, libplix_set_settings)                                           \
  X(libplix_get_settings, libplix_get_settings)                                           \
  X(libplix_set_single_setting, libplix_set_single_setting)                               \
  X(libplix_get_single_setting, libplix_get_single_setting)                               \
  X(libplix_is_opened, libplix_is_opened)                                                 \
  X(libplix_error_code, libplix_error_code)                                               \
  X(libplix_error_description, libplix_error_description)                                 \
  X(libplix_reset_error, libplix_reset_error)                                             \
  X(libplix_set_param_bool, libplix_set_param_bool)                                       \
  X(libplix_set_param_int, libplix_set_param_int)                                         \
  X(libplix_set_param_double, libplix_set_param_double)                                   \
  X(libplix_set_param_str, libplix_set_param_str)                                         \
  X(libplix_set_param_bytearray, libplix_set_param_bytearray)                             \
  X(libplix_set_param_datetime, libplix_set_param_datetime)                               \
  X(libplix_set_non_printable_param_bool, libplix_set_non_printable_param_bool)           \
  X(libplix_set_non_printable_param_int, libplix_set_non_printable_param_int)             \
  X(libplix_set_non_printable_param_double, libplix_set_non_printable_param_double)       \
  X(libplix_set_non_printable_param_str, libplix_set_non_printable_param_str)             \
  X(libplix_set_non_printable_param_bytearray, libplix_set_non_printable_param_bytearray) \
  X(libplix_set_non_printable_param_datetime, libplix_set_non_printable_param_datetime)   \
  X(libplix_get_param_bool, libplix_get_param_bool)                                       \
  X(libplix_get_param_int, libplix_get_param_int)                                         \
  X(libplix_get_param_double, libplix_get_param_double)                                   \
  X(libplix_get_param_str, libplix_get_param_str)                                         \
  X(libplix_get_param_bytearray, libplix_get_param_bytearray)                             \
  X(libplix_get_param_datetime, libplix_get_param_datetime)                               \
  X(libplix_log_write, libplix_log_write_ex)                                              \
  X(libplix_show_properties, libplix_show_properties)                                     \
  X(libplix_set_user_param_bool, libplix_set_user_param_bool)                             \
  X(libplix_set_user_param_int, libplix_set_user_param_int)                               \
  X(libplix_set_user_param_double, libplix_set_user_param_double)                         \
  X(libplix_set_user_param_str, libplix_set_user_param_str)                               \
  X(libplix_set_user_param_bytearray, libplix_set_user_param_bytearray)                   \
  X(libplix_set_user_param_datetime, libplix_set_user_param_datetime)

// One slot per operation, named after its entry, in binding order.
#define PLIX_COMMON_OPERATION_SLOTS(X)                                                    \
  X(libplix_apply_single_settings, libplix_apply_single_settings)                         \
  X(libplix_open, libplix_open)                                                           \
  X(libplix_close, libplix_close)                                                         \
  X(libplix_reset_params, libplix_reset_params)                                           \
  X(libplix_run_command, libplix_run_command)                                             \
  X(libplix_beep, libplix_beep)                                                           \
  X(libplix_open_drawer, libplix_open_drawer)                                             \
  X(libplix_cut, libplix_cut)                                                             \
  X(libplix_device_poweroff, libplix_device_poweroff)                                     \
  X(libplix_device_reboot, libplix_device_reboot)                                         \
  X(libplix_open_shift, libplix_open_shift)                                               \
  X(libplix_reset_summary, libplix_reset_summary)                                         \
  X(libplix_init_device, libplix_init_device)                                             \
  X(libplix_query_data, libplix_query_data)                                               \
  X(libplix_cash_income, libplix_cash_income)                                             \
  X(libplix_cash_outcome, libplix_cash_outcome)                                           \
  X(libplix_open_receipt, libplix_open_receipt)                                           \
  X(libplix_cancel_receipt, libplix_cancel_receipt)                                       \
  X(libplix_close_receipt, libplix_close_receipt)                                         \
  X(libplix_check_document_closed, libplix_check_document_closed)                         \
  X(libplix_receipt_total, libplix_receipt_total)                                         \
  X(libplix_receipt_tax, libplix_receipt_tax)                                             \
  X(libplix_registration, libplix_registration)                                           \
  X(libplix_payment, libplix_payment)                                                     \
  X(libplix_report, libplix_report)                                                       \
  X(libplix_print_text, libplix_print_text)                                               \
  X(libplix_print_cliche, libplix_print_cliche)                                           \
  X(libplix_begin_nonfiscal_document, libplix_begin_nonfiscal_document)                   \
  X(libplix_end_nonfiscal_document, libplix_end_nonfiscal_document)                       \
  X(libplix_print_barcode, libplix_print_barcode)                                         \
  X(libplix_print_picture, libplix_print_picture)                                         \
  X(libplix_print_picture_by_number, libplix_print_picture_by_number)                     \
  X(libplix_upload_picture_from_file, libplix_upload_picture_from_file)                   \
  X(libplix_clear_pictures, libplix_clear_pictures)                                       \
  X(libplix_write_device_setting_raw, libplix_write_device_setting_raw)                   \
  X(libplix_read_device_setting_raw, libplix_read_device_setting_raw)                     \
  X(libplix_commit_settings, libplix_commit_settings)                                     \
  X(libplix_init_settings, libplix_init_settings)                                         \
  X(libplix_reset_settings, libplix_reset_settings)                                       \
  X(libplix_write_date_time, libplix_write_date_time)                                     \
  X(libplix_fn_operation, libplix_fn_operation)                                           \
  X(libplix_fn_query_data, libplix_fn_query_data)                                         \
  X(libplix_fn_write_attributes, libplix_fn_write_attributes)                             \
  X(libplix_external_device_power_on, libplix_external_device_power_on)                   \
  X(libplix_external_device_power_off, libplix_external_device_power_off)                 \
  X(libplix_external_device_write_data, libplix_external_device_write_data)               \
  X(libplix_external_device_read_data, libplix_external_device_read_data)                 \
  X(libplix_operator_login, libplix_operator_login)                                       \
  X(libplix_process_json, libplix_process_json)                                           \
  X(libplix_read_device_setting, libplix_read_device_setting)                             \
  X(libplix_write_device_setting, libplix_write_device_setting)                           \
  X(libplix_begin_read_records, libplix_begin_read_records)                               \
  X(libplix_read_next_record, libplix_read_next_record)                                   \
  X(libplix_end_read_records, libplix_end_read_records)                                   \
  X(libplix_user_memory_operation, libplix_user_memory_operation)                         \
  X(libplix_continue_print, libplix_continue_print)                                       \
  X(libplix_init_mgm, libplix_init_mgm)                                                   \
  X(libplix_util_form_tlv, libplix_util_form_tlv)                                         \
  X(libplix_util_form_nomenclature, libplix_util_form_nomenclature)                       \
  X(libplix_util_mapping, libplix_util_mapping)                                           \
  X(libplix_read_model_flags, libplix_read_model_flags)                                   \
  X(libplix_line_feed, libplix_line_feed)                                                 \
  X(libplix_flash_firmware, libplix_flash_firmware)                                       \
  X(libplix_util_calc_tax, libplix_util_calc_tax)                                         \
  X(libplix_download_picture, libplix_download_picture)                                   \
  X(libplix_bluetooth_remove_paired_devices, libplix_bluetooth_remove_paired_devices)     \
  X(libplix_util_tag_info, libplix_util_tag_info)                                         \
  X(libplix_util_container_versions, libplix_util_container_versions)                     \
  X(libplix_upload_pixel_buffer, libplix_upload_pixel_buffer)                             \
  X(libplix_download_pixel_buffer, libplix_download_pixel_buffer)                         \
  X(libplix_print_pixel_buffer, libplix_print_pixel_buffer)                               \
  X(libplix_util_convert_tag_value, libplix_util_convert_tag_value)                       \
  X(libplix_parse_marking_code, libplix_parse_marking_code)                               \
  X(libplix_call_script, libplix_call_script)                                             \
  X(libplix_set_header_lines, libplix_set_header_lines)                                   \
  X(libplix_set_footer_lines, libplix_set_footer_lines)                                   \
  X(libplix_upload_picture_cliche, libplix_upload_picture_cliche)                         \
  X(libplix_upload_picture_memory, libplix_upload_picture_memory)                         \
  X(libplix_upload_pixel_buffer_cliche, libplix_upload_pixel_buffer_cliche)               \
  X(libplix_upload_pixel_buffer_memory, libplix_upload_pixel_buffer_memory)               \
  X(libplix_exec_driver_script, libplix_exec_driver_script)                               \
  X(libplix_upload_driver_script, libplix_upload_driver_script)                           \
  X(libplix_exec_driver_script_by_id, libplix_exec_driver_script_by_id)                   \
  X(libplix_write_universal_counters_settings, libplix_write_universal_counters_settings) \
  X(libplix_read_universal_counters_settings, libplix_read_universal_counters_settings)   \
  X(libplix_query_universal_counters_state, libplix_query_universal_counters_state)       \
  X(libplix_reset_universal_counters, libplix_reset_universal_counters)                   \
  X(libplix_cache_universal_counters, libplix_cache_universal_counters)                   \
  X(libplix_read_universal_counter_sum, libplix_read_universal_counter_sum)               \
  X(libplix_read_universal_counter_quantity, libplix_read_universal_counter_quantity)     \
  X(libplix_clear_universal_counters_cache, libplix_clear_universal_counters_cache)       \
  X(libplix_disable_ofd_channel, libplix_disable_ofd_channel)                             \
  X(libplix_enable_ofd_channel, libplix_enable_ofd_channel)                               \
  X(libplix_validate_json, libplix_validate_json)                                         \
  X(libplix_reflection_call, libplix_reflection_call)                                     \
  X(libplix_get_remote_server_info, libplix_get_remote_server_info)

// The slots that only the full build has, kept apart so that the choice below can take or leave
// them as a block. The rows follow each other with no separator, so the X passed in must bring its
// own semicolon or comma. With X(slot, entry) defined as "decltype(&::entry) slot;", each row
// declares one function pointer typed from the library's header. Each row but the last ends in a
// backslash; a line comment placed between rows would swallow all the rows after it, because lines
// are joined before comments are removed. Defining the list costs nothing until something expands
// it.
#define PLIX_MARKING_OPERATION_SLOTS(X)                                                         \
  X(libplix_begin_marking_code_validation, libplix_begin_marking_code_validation)               \
  X(libplix_cancel_marking_code_validation, libplix_cancel_marking_code_validation)             \
  X(libplix_get_marking_code_validation_status, libplix_get_marking_code_validation_status)     \
  X(libplix_accept_marking_code, libplix_accept_marking_code)                                   \
  X(libplix_decline_marking_code, libplix_decline_marking_code)                                 \
  X(libplix_update_fnm_keys, libplix_update_fnm_keys)                                           \
  X(libplix_write_sales_notice, libplix_write_sales_notice)                                     \
  X(libplix_check_marking_code_validations_ready, libplix_check_marking_code_validations_ready) \
  X(libplix_clear_marking_code_validation_result, libplix_clear_marking_code_validation_result) \
  X(libplix_ping_marking_server, libplix_ping_marking_server)                                   \
  X(libplix_get_marking_server_status, libplix_get_marking_server_status)

#ifdef PLIX_BINDING_WITHOUT_MARKING
// The reduced table: 38 object slots followed by 96 common operations, 134 in all. The choice is
// made by the preprocessor in each translation unit, so the flag must be set alike for all the
// code that shares one table; if a struct is expanded from this list, units that disagree on the
// flag see different sizes for the same type. A caller that names one of the omitted slots in this
// build fails to compile rather than calling through a pointer that was never bound.
#define PLIX_SLOTS(X) PLIX_OBJECT_SLOTS(X) PLIX_COMMON_OPERATION_SLOTS(X)
#else
// The full table: the same 134 slots and then the 11 marking ones, 145 in all. The marking block
// comes last, so the slots common to both builds keep their positions. Code that binds the table
// has to look up the second argument and store into the first. They are the same name in every row
// but one: the slot libplix_log_write holds libplix_log_write_ex, so looking up by slot name would
// bind a different function there, one that need not have the type the slot was declared with.
#define PLIX_SLOTS(X) PLIX_OBJECT_SLOTS(X) PLIX_COMMON_OPERATION_SLOTS(X) PLIX_MARKING_OPERATION_SLOTS(X)
#endif

// The operations: method name and the entry (and slot) it calls.
#define PLIX_COMMON_OPERATIONS(X)                                              \
  X(ApplySingleSettings, libplix_apply_single_settings)                        \
  X(Open, libplix_open)                                                        \
  X(Close, libplix_close)                                                      \
  X(ResetParams, libplix_reset_params)                                         \
  X(RunCommand, libplix_run_command)                                           \
  X(Beep, libplix_beep)                                                        \
  X(OpenDrawer, libplix_open_drawer)                                           \
  X(Cut, libplix_cut)                                                          \
  X(DevicePoweroff, libplix_device_poweroff)                                   \
  X(DeviceReboot, libplix_device_reboot)                                       \
  X(OpenShift, libplix_open_shift)                                             \
  X(ResetSummary, libplix_reset_summary)                                       \
  X(InitDevice, libplix_init_device)                                           \
  X(QueryData, libplix_query_data)                                             \
  X(CashIncome, libplix_cash_income)                                           \
  X(CashOutcome, libplix_cash_outcome)                                         \
  X(OpenReceipt, libplix_open_receipt)                                         \
  X(CancelReceipt, libplix_cancel_receipt)                                     \
  X(CloseReceipt, libplix_close_receipt)                                       \
  X(CheckDocumentClosed, libplix_check_document_closed)                        \
  X(ReceiptTotal, libplix_receipt_total)                                       \
  X(ReceiptTax, libplix_receipt_tax)                                           \
  X(Registration, libplix_registration)                                        \
  X(Payment, libplix_payment)                                                  \
  X(Report, libplix_report)                                                    \
  X(PrintText, libplix_print_text)                                             \
  X(PrintCliche, libplix_print_cliche)                                         \
  X(BeginNonfiscalDocument, libplix_begin_nonfiscal_document)                  \
  X(EndNonfiscalDocument, libplix_end_nonfiscal_document)                      \
  X(PrintBarcode, libplix_print_barcode)                                       \
  X(PrintPicture, libplix_print_picture)                                       \
  X(PrintPictureByNumber, libplix_print_picture_by_number)                     \
  X(UploadPictureFromFile, libplix_upload_picture_from_file)                   \
  X(ClearPictures, libplix_clear_pictures)                                     \
  X(WriteDeviceSettingRaw, libplix_write_device_setting_raw)                   \
  X(ReadDeviceSettingRaw, libplix_read_device_setting_raw)                     \
  X(CommitSettings, libplix_commit_settings)                                   \
  X(InitSettings, libplix_init_settings)                                       \
  X(ResetSettings, libplix_reset_settings)                                     \
  X(WriteDateTime, libplix_write_date_time)                                    \
  X(FnOperation, libplix_fn_operation)                                         \
  X(FnQueryData, libplix_fn_query_data)                                        \
  X(FnWriteAttributes, libplix_fn_write_attributes)                            \
  X(ExternalDevicePowerOn, libplix_external_device_power_on)                   \
  X(ExternalDevicePowerOff, libplix_external_device_power_off)                 \
  X(ExternalDeviceWriteData, libplix_external_device_write_data)               \
  X(ExternalDeviceReadData, libplix_external_device_read_data)                 \
  X(OperatorLogin, libplix_operator_login)                                     \
  X(ProcessJson, libplix_process_json)                                         \
  X(ReadDeviceSetting, libplix_read_device_setting)                            \
  X(WriteDeviceSetting, libplix_write_device_setting)                          \
  X(BeginReadRecords, libplix_begin_read_records)                              \
  X(ReadNextRecord, libplix_read_next_record)                                  \
  X(EndReadRecords, libplix_end_read_records)                                  \
  X(UserMemoryOperation, libplix_user_memory_operation)                        \
  X(ContinuePrint, libplix_continue_print)                                     \
  X(InitMgm, libplix_init_mgm)                                                 \
  X(UtilFormTlv, libplix_util_form_tlv)                                        \
  X(UtilFormNomenclature, libplix_util_form_nomenclature)                      \
  X(UtilMapping, libplix_util_mapping)                                         \
  X(ReadModelFlags, libplix_read_model_flags)                                  \
  X(LineFeed, libplix_line_feed)                                               \
  X(FlashFirmware, libplix_flash_firmware)                                     \
  X(UtilCalcTax, libplix_util_calc_tax)                                        \
  X(DownloadPicture, libplix_download_picture)                                 \
  X(BluetoothRemovePairedDevices, libplix_bluetooth_remove_paired_devices)     \
  X(UtilTagInfo, libplix_util_tag_info)                                        \
  X(UtilContainerVersions, libplix_util_container_versions)                    \
  X(UploadPixelBuffer, libplix_upload_pixel_buffer)                            \
  X(DownloadPixelBuffer, libplix_download_pixel_buffer)                        \
  X(PrintPixelBuffer, libplix_print_pixel_buffer)                              \
  X(UtilConvertTagValue, libplix_util_convert_tag_value)                       \
  X(ParseMarkingCode, libplix_parse_marking_code)                              \
  X(CallScript, libplix_call_script)                                           \
  X(SetHeaderLines, libplix_set_header_lines)                                  \
  X(SetFooterLines, libplix_set_footer_lines)                                  \
  X(UploadPictureCliche, libplix_upload_picture_cliche)                        \
  X(UploadPictureMemory, libplix_upload_picture_memory)                        \
  X(UploadPixelBufferCliche, libplix_upload_pixel_buffer_cliche)               \
  X(UploadPixelBufferMemory, libplix_upload_pixel_buffer_memory)               \
  X(ExecDriverScript, libplix_exec_driver_script)                              \
  X(UploadDriverScript, libplix_upload_driver_script)                          \
  X(ExecDriverScriptById, libplix_exec_driver_script_by_id)                    \
  X(WriteUniversalCountersSettings, libplix_write_universal_counters_settings) \
  X(ReadUniversalCountersSettings, libplix_read_universal_counters_settings)   \
  X(QueryUniversalCountersState, libplix_query_universal_counters_state)       \
  X(ResetUniversalCounters, libplix_reset_universal_counters)                  \
  X(CacheUniversalCounters, libplix_cache_universal_counters)                  \
  X(ReadUniversalCounterSum, libplix_read_universal_counter_sum)               \
  X(ReadUniversalCounterQuantity, libplix_read_universal_counter_quantity)     \
  X(ClearUniversalCountersCache, libplix_clear_universal_counters_cache)       \
  X(DisableOfdChannel, libplix_disable_ofd_channel)                            \
  X(EnableOfdChannel, libplix_enable_ofd_channel)                              \
  X(ValidateJson, libplix_validate_json)                                       \
  X(ReflectionCall, libplix_reflection_call)                                   \
  X(GetRemoteServerInfo, libplix_get_remote_server_info)

// The method names for the marking slots, row for row in the order of
// PLIX_MARKING_OPERATION_SLOTS. The second argument can serve both as the slot to call and as the
// entry name to report, because no operation's slot is named differently from its entry. The two
// lists must be changed together: a row missing here leaves a slot that is bound but has no
// method, which nothing in these lists detects, while a row missing there makes a method that uses
// its slot fail to compile. As these calls share one shape, a method paired with the wrong entry
// would still compile and run the wrong operation.
#define PLIX_MARKING_OPERATIONS(X)                                                  \
  X(BeginMarkingCodeValidation, libplix_begin_marking_code_validation)              \
  X(CancelMarkingCodeValidation, libplix_cancel_marking_code_validation)            \
  X(GetMarkingCodeValidationStatus, libplix_get_marking_code_validation_status)     \
  X(AcceptMarkingCode, libplix_accept_marking_code)                                 \
  X(DeclineMarkingCode, libplix_decline_marking_code)                               \
  X(UpdateFnmKeys, libplix_update_fnm_keys)                                         \
  X(WriteSalesNotice, libplix_write_sales_notice)                                   \
  X(CheckMarkingCodeValidationsReady, libplix_check_marking_code_validations_ready) \
  X(ClearMarkingCodeValidationResult, libplix_clear_marking_code_validation_result) \
  X(PingMarkingServer, libplix_ping_marking_server)                                 \
  X(GetMarkingServerStatus, libplix_get_marking_server_status)

#ifdef PLIX_BINDING_WITHOUT_MARKING
// Must hang on the same flag as PLIX_SLOTS: methods for the marking block would name slots that
// this build's table does not have. ParseMarkingCode is in the common list in spite of its name,
// so it remains available here, giving 96 operations. Code that calls one of the eleven others by
// method name has to be left out under the same flag.
#define PLIX_OPERATIONS(X) PLIX_COMMON_OPERATIONS(X)
#else
// The full set has 107 operations, 96 common and 11 marking. The 38 object slots have no rows
// here, since calls such as the parameter setters and getters do not fit the handle-only form, and
// so one generated body cannot serve them. A new operation needs two rows, one in a slot list and
// one in the matching operation list. Put both in the common pair if every build's driver has the
// entry, or both in the marking pair if the reduced build must do without it; split across the
// pairs, the reduced build would get either a slot with no method or a method with no slot.
#define PLIX_OPERATIONS(X) PLIX_COMMON_OPERATIONS(X) PLIX_MARKING_OPERATIONS(X)
#endif
