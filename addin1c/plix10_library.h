// The add-in's one way to the driver: the 42 C functions it calls, bound by
// name, each behind a thin wrapper that sizes the buffers and, where asked,
// turns a failed call into a DriverErrorException with the driver's own code
// and text. Every slot is typed from the public header's declaration, so a
// signature can never drift from the driver's.
#pragma once

#include <string>
#include <vector>

#include "addin1c/dynamic_library.h"
#include "driver/capi/libplix10.h"

// The bound functions in binding order, without their "libplix_" prefix.
// clang-format off
#define PLIX10_BOUND_FUNCTIONS(X)                                                                      \
  X(get_version_string) X(create) X(destroy) X(set_settings) X(get_settings) X(set_single_setting)      \
  X(get_single_setting) X(apply_single_settings) X(open) X(close) X(is_opened) X(error_code)            \
  X(error_description) X(set_param_bool) X(set_param_int) X(set_param_double) X(set_param_str)         \
  X(set_param_bytearray) X(set_param_datetime) X(get_param_bool) X(get_param_int) X(get_param_double)  \
  X(get_param_str) X(get_param_bytearray) X(get_param_datetime) X(open_drawer) X(query_data)           \
  X(fn_query_data) X(process_json) X(util_mapping) X(util_form_nomenclature) X(util_calc_tax)          \
  X(read_model_flags) X(write_device_setting) X(begin_read_records) X(read_next_record)                 \
  X(end_read_records) X(accept_marking_code) X(decline_marking_code)                                   \
  X(clear_marking_code_validation_result) X(cancel_marking_code_validation) X(log_write)
// clang-format on

// Handle-only operations with a throw flag: wrapper name, bound function.
// clang-format off
#define PLIX10_FLAGGED_OPERATIONS(X)                                                                   \
  X(readModelFlags, read_model_flags) X(openDrawer, open_drawer) X(queryData, query_data)              \
  X(fnQueryData, fn_query_data) X(processJson, process_json) X(utilMapping, util_mapping)              \
  X(utilCalcTax, util_calc_tax) X(utilFormNomenclature, util_form_nomenclature)                        \
  X(writeDeviceSetting, write_device_setting) X(beginReadRecords, begin_read_records)                  \
  X(readNextRecord, read_next_record) X(endReadRecords, end_read_records)                              \
  X(acceptMarkingCode, accept_marking_code) X(declineMarkingCode, decline_marking_code)                \
  X(clearMarkingCodeValidationResult, clear_marking_code_validation_result)                            \
  X(cancelMarkingCodeValidation, cancel_marking_code_validation)
// clang-format on

namespace Quen::Component1C::FiscalPrinter {

class Plix10Library : public Utils::DynamicLibrary {
 public:
  static constexpr int kBoundFunctionCount = 42;

  Plix10Library();
  ~Plix10Library() override;

  // 1. Operations that throw on a negative result when asked to.
#define PLIX10_DECLARE_FLAGGED(wrapper, function) int wrapper(void* handle, bool throwOnError);
  PLIX10_FLAGGED_OPERATIONS(PLIX10_DECLARE_FLAGGED)
#undef PLIX10_DECLARE_FLAGGED

  // 2. Operations that always throw on a negative result.
  void applySingleSettings(void* handle);
  void open(void* handle);
  void close(void* handle);

  // 3. Pass-through calls.
  std::string getVersionString();
  int create(void** handle);
  int destroy(void** handle);
  int setSettings(void* handle, const std::wstring& settings);
  int setSingleSetting(void* handle, const std::wstring& key, const std::wstring& value);
  bool isOpened(void* handle);
  int errorCode(void* handle);
  void setParam(void* handle, int id, bool value);
  void setParam(void* handle, int id, int value);
  void setParam(void* handle, int id, double value);
  void setParam(void* handle, int id, const std::wstring& value);
  void setParam(void* handle, int id, const std::vector<unsigned char>& value);
  void setParam(void* handle, int id, int year, int month, int day, int hour, int minute, int second);
  bool getParamBool(void* handle, int id);
  int getParamInt(void* handle, int id);
  double getParamDouble(void* handle, int id);
  void getParamDateTime(void* handle, int id, int& year, int& month, int& day, int& hour, int& minute, int& second);
  int writeLog(const std::wstring& tag, int level, const std::wstring& message);

  // 4. Buffer readers.
  std::wstring getParamStr(void* handle, int id);
  std::wstring errorDescription(void* handle);
  std::wstring getSettings(void* handle);
  std::wstring getSingleSetting(void* handle, const std::wstring& key);
  std::vector<unsigned char> getParamByteArray(void* handle, int id);

  // 5. "year-month-dayThour:minute:second".
  std::string getParamDateTimeAsString(void* handle, int id);

 protected:
  void loadMethods() override;
  // Clears every slot.
  void initMethods();

#define PLIX10_DECLARE_SLOT(name) decltype(&::libplix_##name) m_##name = nullptr;
  PLIX10_BOUND_FUNCTIONS(PLIX10_DECLARE_SLOT)
#undef PLIX10_DECLARE_SLOT

 private:
  [[noreturn]] void throwDriverError(void* handle);
  int checked(void* handle, int result, bool throwOnError);
};

// The names bound, in binding order, with their prefix.
const std::vector<std::string>& plix10BoundFunctionNames();

}  // namespace Quen::Component1C::FiscalPrinter
