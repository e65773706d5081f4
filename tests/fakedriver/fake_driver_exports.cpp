// The driver's C functions as the fake answers them. Each call is recorded;
// operations run their scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>

#include "driver/capi/libplix10.h"
#include "fake_driver_state.h"

using namespace FakeDriver;

namespace {

// Holds the handles that exist now: creation releases a new one into the set and destroy takes it
// out and deletes it. The set has no lock of its own, so callers hold the state mutex.
std::set<Handle*>& liveHandles() {
  static std::set<Handle*> handles;
  return handles;
}

// Compares the pointer value without following it, so null, a destroyed handle or a foreign
// pointer gives null instead of a read from bad memory.
Handle* find(libplix_handle handle) {
  auto* h = static_cast<Handle*>(handle);
  return liveHandles().count(h) ? h : nullptr;
}

// The caller must hold the state mutex. The text has to start with the function name, followed by
// a space if arguments come after it, because fakedrv_count_calls matches on exactly that.
void record(const std::string& call) { state().calls.push_back(call); }

// snprintf rather than std::to_string, whose inline tables would be unique
// symbols that keep the library from ever being unloaded.
std::string number(long long value) {
  // The longest 64-bit number takes 20 characters with its sign, and 21 bytes with the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

std::string decimal(double value) {
  char text[32];
  // %g keeps six significant digits: 118.5 is recorded as it is, but 1234567.0 becomes
  // 1.23457e+06. The stored parameter keeps its full value.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Returns the -1 itself, so a caller can end with `return failWith(...)`. Code and text stay on
// the handle until succeed or another failure replaces them.
int failWith(Handle& h, int code, const std::wstring& description) {
  h.errorCode = code;
  h.errorDescription = description;
  return -1;
}

void succeed(Handle& h) {
  h.errorCode = 0;
  h.errorDescription = L"Ошибок нет";
}

// The driver's buffer rule: as much as fits with a terminator, and the size
// the whole text needs.
int copyText(const std::wstring& text, wchar_t* buffer, int size) {
  // For a text of ten characters and a size of 5, four characters and the terminator are written
  // and the result is 11. Null or size 0 writes nothing, which is how a caller asks for the size.
  if (buffer && size > 0) {
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
  }
  return static_cast<int>(text.size()) + 1;
}

// Null means the parameter is absent. Otherwise the pointer reaches into the handle's own map, so
// use it before that parameter is overwritten.
const Value* param(const Handle& h, int id) {
  auto it = h.params.find(id);
  return it == h.params.end() ? nullptr : &it->second;
}

// An absent parameter and one of another type both read as empty text, so the hooks below need no
// separate path for them.
std::wstring paramText(const Handle& h, int id) {
  const Value* v = param(h, id);
  return v && std::holds_alternative<std::wstring>(*v) ? std::get<std::wstring>(*v) : std::wstring();
}

using Hook = int (*)(Handle&);

// A scripted error returns before the hook runs, so a failed open leaves the flag as it was.
int openHook(Handle& h) {
  h.opened = true;
  return 0;
}

int closeHook(Handle& h) {
  h.opened = false;
  return 0;
}

// Moves the pending texts into the settings, giving each the type that the setting already has:
// for an integer setting "6000" is stored as the number 6000, so get_settings keeps its JSON
// types.
int applySingleSettingsHook(Handle& h) {
  for (const auto& [key, text] : h.pendingSingleSettings) {
    std::string name = toUtf8(key);
    // Looking up an unknown key adds it as null, which is neither bool nor integer, so the new
    // setting is stored as text. For a bool just the exact text "true" counts as true, and for an
    // integer a text without leading digits gives 0.
    const Json::Value& current = h.settings[name];
    if (current.isBool())
      h.settings[name] = text == L"true";
    else if (current.isIntegral())
      h.settings[name] = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    else
      h.settings[name] = toUtf8(text);
  }
  // libplix_get_single_setting prefers pending values, so they are dropped once applied and later
  // reads come from the settings.
  h.pendingSingleSettings.clear();
  return 0;
}

// Picks the answer in a fixed order: the "*" answer, the one for this run of the task's type, the
// type's general one, then "{}". Task and answer share LIBPLIX_PARAM_JSON_DATA, so the task has to
// be read before the answer replaces it.
int processJsonHook(Handle& h) {
  // A benchmark's answer to every task: the task is not even read.
  auto any = state().jsonResults.find(L"*");
  // This way out also skips the counter below, so run numbers stand still while a "*" answer is
  // set.
  if (any != state().jsonResults.end()) {
    h.params[LIBPLIX_PARAM_JSON_DATA] = any->second;
    return 0;
  }
  Json::Value task;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string text = toUtf8(paramText(h, LIBPLIX_PARAM_JSON_DATA));
  // An absent task reads as empty text and fails here too. An array or a bare value is refused
  // because the type can be looked up only in an object.
  if (!reader->parse(text.data(), text.data() + text.size(), &task, nullptr) || !task.isObject())
    return failWith(h, LIBPLIX_ERROR_INCORRECT_DATA, L"Некорректные данные");
  std::wstring type = fromUtf8(task.get("type", "").asString());
  // Counted before the lookup, so the first task of a type is run 1. With answers for runs 1 and 2
  // and a general one, the third task gets the general one. A task without a type counts under the
  // empty name.
  int run = ++state().jsonRuns[type];
  auto at = state().jsonResultsAt.find(type);
  if (at != state().jsonResultsAt.end()) {
    auto answer = at->second.find(run);
    if (answer != at->second.end()) {
      h.params[LIBPLIX_PARAM_JSON_DATA] = answer->second;
      return 0;
    }
  }
  auto it = state().jsonResults.find(type);
  h.params[LIBPLIX_PARAM_JSON_DATA] = it == state().jsonResults.end() ? std::wstring(L"{}") : it->second;
  return 0;
}

int mappingHook(Handle& h) {
  auto it = state().mappings.find(paramText(h, LIBPLIX_PARAM_MAPPING_KEY));
  // An unknown key is no error: the run succeeds and leaves an empty text.
  h.params[LIBPLIX_PARAM_MAPPING_VALUE] = it == state().mappings.end() ? std::wstring() : it->second;
  return 0;
}

int beginRecordsHook(Handle& h) {
  const Value* type = param(h, LIBPLIX_PARAM_RECORDS_TYPE);
  // A missing type, or one not set as an integer, reads the records of type 0. Starting again at
  // record 0 returns the same records, since reading does not use them up.
  h.recordsType =
      type && std::holds_alternative<unsigned int>(*type) ? static_cast<int>(std::get<unsigned int>(*type)) : 0;
  h.nextRecord = 0;
  return 0;
}

int nextRecordHook(Handle& h) {
  // For a type without records this lookup adds an empty list, so the size test below ends the
  // reading at once.
  const auto& list = state().records[h.recordsType];
  // A negative type means that no reading is under way, as after end_read_records. It is refused
  // even if fields were filed under -1.
  if (h.recordsType < 0 || h.nextRecord >= list.size()) {
    auto end = state().recordsEnd.find(h.recordsType);
    if (end != state().recordsEnd.end()) return failWith(h, end->second.code, end->second.description);
    return failWith(h, LIBPLIX_ERROR_NO_MORE_DATA, L"Нет больше данных");
  }
  // Fields are laid over the handle's parameters without clearing them first, so one that this
  // record lacks keeps its value from the record before.
  for (const auto& [id, value] : list[h.nextRecord]) h.params[id] = value;
  // Moves on after a successful read only, so calls past the end keep failing in the same way.
  ++h.nextRecord;
  return 0;
}

int endRecordsHook(Handle& h) {
  h.recordsType = -1;
  return 0;
}

// A script key "name:65587=14,65609=1" holds for a run of the operation
// "name" whose handle has those integer (or double) inputs; the plain "name"
// always does.
bool scriptHolds(const Handle& h, const std::string& key, const std::string& name) {
  if (key == name) return true;
  // Comparing the name together with its colon keeps a script for "fn_query_data" or "open_drawer"
  // away from "query_data" or "open".
  if (key.compare(0, name.size() + 1, name + ":") != 0) return false;
  std::string conditions = key.substr(name.size() + 1);
  size_t start = 0;
  // Goes through the conditions between commas, and all of them must hold. For "65587=2,65609=1"
  // the first pass tests 65587 against 2 and the second 65609 against 1; no further comma is found
  // then, and the loop ends.
  while (start <= conditions.size()) {
    size_t end = conditions.find(',', start);
    std::string one = conditions.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t eq = one.find('=');
    // A piece without "=" makes the whole key fail, so nothing after the colon, or a comma at the
    // end, means that the script does not hold.
    if (eq == std::string::npos) return false;
    const Value* v = param(h, std::atoi(one.substr(0, eq).c_str()));
    const std::string wanted = one.substr(eq + 1);
    // An input that was not set fails the condition, even when the wanted value is 0.
    if (!v) return false;
    if (std::holds_alternative<double>(*v)) {
      // The numbers must be exactly equal, which works when the script spells the value as the
      // caller set it, such as 118.5.
      if (std::get<double>(*v) != std::atof(wanted.c_str())) return false;
    } else if (!std::holds_alternative<unsigned int>(*v) ||
               std::get<unsigned int>(*v) != static_cast<unsigned int>(std::atoll(wanted.c_str()))) {
      // Text, bool, byte and date inputs end here as well: a condition can match just an unsigned
      // integer or a double.
      return false;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Finds the error for this run, or null. An error aimed at this very run goes before the lasting
// ones, and among those the first key that holds is taken. The pointer reaches into the shared
// state, so it is good only while the caller holds the mutex.
const ScriptedError* scriptedError(const Handle& h, const std::string& name) {
  // Each run on a live handle is counted under the plain name, failed runs included. If run 2 is
  // scripted to fail, a retry is run 3 and can succeed.
  int run = ++state().runs[name];
  auto at = state().errorsAt.find(name);
  if (at != state().errorsAt.end() && at->second.first == run) return &at->second.second;
  for (const auto& [key, error] : state().errors)
    if (scriptHolds(h, key, name)) return &error;
  return nullptr;
}

// The path of every operation in the list below: record the call, find the handle, clear the last
// error, apply a scripted error, run the hook, then set the scripted outputs. Any failure on the
// way leaves the outputs unset.
int runOperation(libplix_handle handle, const char* name, Hook hook) {
  // Held for the whole run, so hooks and helpers work on the state directly. A hook that called a
  // public function of the library would block on this same mutex.
  std::lock_guard<std::mutex> lock(state().mutex);
  record(name);
  Handle* h = find(handle);
  // The call is already recorded, but without a handle there is nowhere to keep an error, so -1 is
  // all the caller learns.
  if (!h) return -1;
  succeed(*h);
  if (const ScriptedError* error = scriptedError(*h, name)) return failWith(*h, error->code, error->description);
  // A failing hook has stored its own error through failWith, so it is passed on unchanged.
  if (hook && hook(*h) < 0) return -1;
  // The plain key sorts first, so outputs chosen by an input win.
  std::vector<std::pair<int, Value>> chosen;
  // Outputs are gathered first and written afterwards, because the conditions look at the handle's
  // inputs. Written at once, an output that replaces an input could change whether the next key
  // holds.
  for (const auto& [key, outputs] : state().outputs)
    if (scriptHolds(*h, key, name)) chosen.insert(chosen.end(), outputs.begin(), outputs.end());
  // For a parameter that occurs more than once the last value stays, so the order in which the
  // outputs were gathered decides.
  for (const auto& [id, value] : chosen) h->params[id] = value;
  return 0;
}

}  // namespace

// Operations on a handle: name, and what they do besides their scripts.
// Growing the fake to another operation of the header is one line here.
// clang-format off
#define FAKEDRV_OPERATIONS(X)                                                                        \
  X(open, openHook) X(close, closeHook) X(apply_single_settings, applySingleSettingsHook)            \
  X(open_drawer, nullptr) X(query_data, nullptr) X(fn_query_data, nullptr)                           \
  X(process_json, processJsonHook) X(util_mapping, mappingHook) X(util_form_nomenclature, nullptr)   \
  X(util_calc_tax, nullptr) X(read_model_flags, nullptr) X(write_device_setting, nullptr)            \
  X(begin_read_records, beginRecordsHook) X(read_next_record, nextRecordHook)                        \
  X(end_read_records, endRecordsHook) X(accept_marking_code, nullptr) X(decline_marking_code, nullptr) \
  X(clear_marking_code_validation_result, nullptr) X(cancel_marking_code_validation, nullptr)          \
  X(beep, nullptr) X(begin_marking_code_validation, nullptr) X(begin_nonfiscal_document, nullptr)    \
  X(bluetooth_remove_paired_devices, nullptr) X(cache_universal_counters, nullptr)                   \
  X(call_script, nullptr) X(cancel_receipt, nullptr) X(cash_income, nullptr)                         \
  X(cash_outcome, nullptr) X(check_document_closed, nullptr)                                         \
  X(check_marking_code_validations_ready, nullptr) X(clear_pictures, nullptr)                        \
  X(clear_universal_counters_cache, nullptr) X(close_receipt, nullptr) X(commit_settings, nullptr)   \
  X(continue_print, nullptr) X(cut, nullptr) X(device_poweroff, nullptr) X(device_reboot, nullptr)   \
  X(disable_ofd_channel, nullptr) X(download_picture, nullptr) X(download_pixel_buffer, nullptr)     \
  X(enable_ofd_channel, nullptr) X(end_nonfiscal_document, nullptr) X(exec_driver_script, nullptr)   \
  X(exec_driver_script_by_id, nullptr) X(external_device_power_off, nullptr)                         \
  X(external_device_power_on, nullptr) X(external_device_read_data, nullptr)                         \
  X(external_device_write_data, nullptr) X(find_document_in_journal, nullptr)                        \
  X(flash_firmware, nullptr) X(fn_operation, nullptr) X(fn_write_attributes, nullptr)                \
  X(get_last_document_journal, nullptr) X(get_marking_code_validation_status, nullptr)               \
  X(get_marking_server_status, nullptr) X(get_remote_server_info, nullptr) X(init_device, nullptr)   \
  X(init_mgm, nullptr) X(init_settings, nullptr) X(is_driver_locked, nullptr) X(line_feed, nullptr)  \
  X(open_receipt, nullptr) X(open_shift, nullptr) X(operator_login, nullptr)                         \
  X(parse_marking_code, nullptr) X(payment, nullptr) X(ping_marking_server, nullptr)                 \
  X(print_barcode, nullptr) X(print_cliche, nullptr) X(print_picture, nullptr)                       \
  X(print_picture_by_number, nullptr) X(print_pixel_buffer, nullptr) X(print_text, nullptr)          \
  X(query_universal_counters_state, nullptr) X(read_device_setting, nullptr)                         \
  X(read_device_setting_raw, nullptr) X(read_universal_counter_quantity, nullptr)                    \
  X(read_universal_counter_sum, nullptr) X(read_universal_counters_settings, nullptr)                \
  X(receipt_tax, nullptr) X(receipt_total, nullptr) X(reflection_call, nullptr)                      \
  X(registration, nullptr) X(report, nullptr) X(reset_params, nullptr) X(reset_settings, nullptr)    \
  X(reset_summary, nullptr) X(reset_universal_counters, nullptr) X(run_command, nullptr)             \
  X(run_fn_command, nullptr) X(set_footer_lines, nullptr) X(set_header_lines, nullptr)               \
  X(update_fnm_keys, nullptr) X(upload_driver_script, nullptr) X(upload_picture_cliche, nullptr)     \
  X(upload_picture_from_file, nullptr) X(upload_picture_memory, nullptr)                             \
  X(upload_pixel_buffer, nullptr) X(upload_pixel_buffer_cliche, nullptr)                             \
  X(upload_pixel_buffer_memory, nullptr) X(user_memory_operation, nullptr)                           \
  X(util_container_versions, nullptr) X(util_convert_tag_value, nullptr) X(util_form_tlv, nullptr)   \
  X(util_tag_info, nullptr) X(validate_json, nullptr) X(write_date_time, nullptr)                    \
  X(write_device_setting_raw, nullptr) X(write_sales_notice, nullptr)                                \
  X(write_universal_counters_settings, nullptr)
// clang-format on

#define FAKEDRV_DEFINE_OPERATION(name, hook) \
  LIBPLIX_API int libplix_##name(libplix_handle handle) { return runOperation(handle, #name, hook); }
// Makes one exported function per entry: X(open, openHook) becomes libplix_open, which calls
// runOperation with "open" and openHook. The same name is recorded and looked up in the scripts,
// so tests write it without the prefix. A nullptr hook leaves just the scripts.
FAKEDRV_OPERATIONS(FAKEDRV_DEFINE_OPERATION)
#undef FAKEDRV_DEFINE_OPERATION

LIBPLIX_API const char* libplix_get_version_string(void) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("get_version_string");
  return "10.0.0-fake";
}

LIBPLIX_API int libplix_create(libplix_handle* handle) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("create");
#ifdef FAKEDRV_REFUSE_CREATION
  // A build with FAKEDRV_REFUSE_CREATION ends here, after recording the call and without touching
  // the caller's variable.
  return 1;
#endif
  // Only the presence of the plain "create" key counts. Its code and text are not passed on, as
  // there is no handle yet to carry them.
  if (state().errors.count("create")) return -1;
  auto h = std::make_unique<Handle>();
  h->settings = defaultSettings();
  *handle = h.get();
  // From here on the set keeps the handle alive, and libplix_destroy is what deletes it.
  liveHandles().insert(h.release());
  return 0;
}

LIBPLIX_API void libplix_destroy(libplix_handle* handle) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("destroy");
  // A null argument is recorded like any other call, but there is no variable to clear.
  if (!handle) return;
  // An unknown or already destroyed pointer is not deleted, yet the caller's variable is set to
  // null all the same, so a second destroy through it finds nothing.
  if (Handle* h = find(*handle)) {
    // Taken out of the set before the block's end frees it, so find cannot return a deleted
    // handle.
    liveHandles().erase(h);
    std::unique_ptr<Handle> owned(h);
  }
  *handle = nullptr;
}

LIBPLIX_API int libplix_set_settings(libplix_handle handle, const wchar_t* settings) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::string text = toUtf8(settings ? settings : L"");
  // Recorded before the handle and the text are checked, so a test also sees the settings of a
  // call that failed.
  record("set_settings " + text);
  Handle* h = find(handle);
  if (!h) return -1;
  // A scripted refusal leaves the handle's settings as they were.
  if (auto error = state().errors.find("set_settings"); error != state().errors.end())
    return failWith(*h, error->second.code, error->second.description);
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // A null pointer was turned into empty text above, which does not parse, so it ends with the
  // same error as broken JSON.
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr) || !parsed.isObject())
    return failWith(*h, LIBPLIX_ERROR_INVALID_SETTINGS, L"Некорректные настройки");
  // Merges by key: {"Port":2} changes Port alone, and settings that the text does not name keep
  // their values.
  for (const auto& key : parsed.getMemberNames()) h->settings[key] = parsed[key];
  succeed(*h);
  return 0;
}

LIBPLIX_API int libplix_get_settings(libplix_handle handle, wchar_t* settings, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // The size is recorded so that a test can tell a call that asks for the size, 0, from the one
  // that fetches the text.
  record("get_settings " + number(size));
  Handle* h = find(handle);
  if (!h) return -1;
  return copyText(fromUtf8(h->settings.toStyledString()), settings, size);
}

LIBPLIX_API void libplix_set_single_setting(libplix_handle handle, const wchar_t* key, const wchar_t* value) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("set_single_setting " + toUtf8(key ? key : L"") + " " + toUtf8(value ? value : L""));
  // The value waits beside the settings until apply_single_settings. A null key is recorded but
  // not kept, and a null value counts as empty text.
  if (Handle* h = find(handle); h && key) h->pendingSingleSettings[key] = value ? value : L"";
}

LIBPLIX_API int libplix_get_single_setting(libplix_handle handle, const wchar_t* key, wchar_t* value, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::wstring name = key ? key : L"";
  record("get_single_setting " + toUtf8(name) + " " + number(size));
  Handle* h = find(handle);
  if (!h) return -1;
  // A value set but not yet applied is returned before the applied one, while libplix_get_settings
  // still shows the old one.
  auto pending = h->pendingSingleSettings.find(name);
  if (pending != h->pendingSingleSettings.end()) return copyText(pending->second, value, size);
  return copyText(settingText(h->settings[toUtf8(name)]), value, size);
}

LIBPLIX_API int libplix_is_opened(libplix_handle handle) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("is_opened");
  Handle* h = find(handle);
  // An unknown handle reads as closed, not as an error.
  return h && h->opened ? 1 : 0;
}

LIBPLIX_API int libplix_error_code(libplix_handle handle) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("error_code");
  Handle* h = find(handle);
  return h ? h->errorCode : -1;
}

LIBPLIX_API int libplix_error_description(libplix_handle handle, wchar_t* value, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("error_description " + number(size));
  Handle* h = find(handle);
  if (!h) return -1;
  return copyText(h->errorDescription, value, size);
}

namespace {

// The common end of the setters. The new value replaces the old one whatever its type, so an id
// set as an integer and then as text holds only the text. With an unknown handle the call is
// recorded and nothing is stored. It takes the lock itself, so setters call it without one.
void setParam(libplix_handle handle, int id, Value value, const std::string& call) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record(call);
  if (Handle* h = find(handle)) h->params[id] = std::move(value);
}

// Takes no lock, unlike setParam: the returned pointer reaches into the handle, so the getter must
// hold the mutex until it has copied the value. The type must match exactly; an integer parameter
// read as a double gives null, and so 0.0.
template <class T>
const T* typedParam(libplix_handle handle, int id, const std::string& call) {
  record(call);
  Handle* h = find(handle);
  if (!h) return nullptr;
  const Value* v = param(*h, id);
  return v && std::holds_alternative<T>(*v) ? &std::get<T>(*v) : nullptr;
}

}  // namespace

LIBPLIX_API void libplix_set_param_bool(libplix_handle handle, int param_id, int value) {
  setParam(handle, param_id, value != 0, "set_param_bool " + number(param_id) + " " + number(value));
}

LIBPLIX_API void libplix_set_param_int(libplix_handle handle, int param_id, unsigned int value) {
  // number takes a long long, so 4294967295 is recorded as such and not as -1.
  setParam(handle, param_id, value, "set_param_int " + number(param_id) + " " + number(value));
}

LIBPLIX_API void libplix_set_param_double(libplix_handle handle, int param_id, double value) {
  setParam(handle, param_id, value, "set_param_double " + number(param_id) + " " + decimal(value));
}

LIBPLIX_API void libplix_set_param_str(libplix_handle handle, int param_id, const wchar_t* value) {
  // A null value is stored as empty text, so the parameter is present afterwards.
  std::wstring text = value ? value : L"";
  setParam(handle, param_id, text, "set_param_str " + number(param_id) + " " + toUtf8(text));
}

LIBPLIX_API void libplix_set_param_datetime(libplix_handle handle, int param_id, int year, int month, int day, int hour,
                                            int minute, int second) {
  setParam(handle, param_id, DateTime{year, month, day, hour, minute, second},
           "set_param_datetime " + number(param_id) + " " + number(year) + " " + number(month) + " " + number(day) +
               " " + number(hour) + " " + number(minute) + " " + number(second));
}

LIBPLIX_API void libplix_set_param_bytearray(libplix_handle handle, int param_id, const unsigned char* value,
                                             int size) {
  std::vector<unsigned char> bytes;
  if (value && size > 0) bytes.assign(value, value + size);
  // Records the size as it was passed and leaves the bytes out, so their content can be checked
  // only through the stored parameter.
  setParam(handle, param_id, bytes, "set_param_bytearray " + number(param_id) + " " + number(size));
}

LIBPLIX_API int libplix_get_param_bool(libplix_handle handle, int param_id) {
  std::lock_guard<std::mutex> lock(state().mutex);
  const bool* v = typedParam<bool>(handle, param_id, "get_param_bool " + number(param_id));
  return v && *v ? 1 : 0;
}

LIBPLIX_API unsigned int libplix_get_param_int(libplix_handle handle, int param_id) {
  std::lock_guard<std::mutex> lock(state().mutex);
  const unsigned int* v = typedParam<unsigned int>(handle, param_id, "get_param_int " + number(param_id));
  return v ? *v : 0;
}

LIBPLIX_API double libplix_get_param_double(libplix_handle handle, int param_id) {
  std::lock_guard<std::mutex> lock(state().mutex);
  const double* v = typedParam<double>(handle, param_id, "get_param_double " + number(param_id));
  return v ? *v : 0.0;
}

LIBPLIX_API int libplix_get_param_str(libplix_handle handle, int param_id, wchar_t* value, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  const std::wstring* v =
      typedParam<std::wstring>(handle, param_id, "get_param_str " + number(param_id) + " " + number(size));
  // 0 means absent or of another type; a text that is present but empty gives 1 for its
  // terminator.
  return v ? copyText(*v, value, size) : 0;
}

// All six pointers are written without a test, so each must point to an int, even if the caller
// wants only the date.
LIBPLIX_API void libplix_get_param_datetime(libplix_handle handle, int param_id, int* year, int* month, int* day,
                                            int* hour, int* minute, int* second) {
  std::lock_guard<std::mutex> lock(state().mutex);
  const DateTime* v = typedParam<DateTime>(handle, param_id, "get_param_datetime " + number(param_id));
  // An absent value is time 0, broken down as UTC.
  DateTime t = v ? *v : DateTime{1970, 1, 1, 0, 0, 0};
  *year = t[0];
  *month = t[1];
  *day = t[2];
  *hour = t[3];
  *minute = t[4];
  *second = t[5];
}

LIBPLIX_API int libplix_get_param_bytearray(libplix_handle handle, int param_id, unsigned char* value, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  const auto* v = typedParam<std::vector<unsigned char>>(
      handle, param_id, "get_param_bytearray " + number(param_id) + " " + number(size));
  // typedParam gives null for an unknown handle and for an absent parameter alike, so the handle
  // is looked up again to tell -1 from 0.
  if (!find(handle)) return -1;  // as the driver answers a handle it does not know
  if (!v) return 0;
  // Copies what fits but returns the full length, so a result above `size` tells the caller that
  // the array was cut. There is no terminator to count. An empty vector may have a null data
  // pointer, hence the test before memcpy.
  if (value && size > 0 && !v->empty()) std::memcpy(value, v->data(), std::min(v->size(), static_cast<size_t>(size)));
  return static_cast<int>(v->size());
}

LIBPLIX_API int libplix_log_write(const wchar_t* tag, int level, const wchar_t* message) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::string line = toUtf8(tag ? tag : L"") + "|" + number(level) + "|" + toUtf8(message ? message : L"");
  // The line is kept twice: among the calls, in order with the others, and in the list that
  // fakedrv_log_line reads. An empty tag is accepted here, unlike in libplix_log_write_ex.
  record("log_write " + line);
  state().logLines.push_back(line);
  return 0;
}

namespace {

// The identifier rule of the driver: Latin letters, digits, "-" and "_",
// after an optional leading "*".
bool validId(const std::wstring& id) {
  // An empty id and a lone "*" pass, as the loop then has nothing to refuse, while "bad id" fails
  // at its space. A "*" further on is refused.
  size_t start = !id.empty() && id[0] == L'*' ? 1 : 0;
  for (size_t i = start; i < id.size(); ++i) {
    wchar_t c = id[i];
    // Ranges are spelled out instead of calling iswalpha, whose answer depends on the locale.
    bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!letter && !(c >= L'0' && c <= L'9') && c != L'-' && c != L'_') return false;
  }
  return true;
}

// Calls that answer like an operation: a scripted error or success.
int scriptedCall(libplix_handle handle, const std::string& name, const std::string& call) {
  // `call` is the line recorded with its arguments, `name` the key of the script. The caller holds
  // the lock. Unlike runOperation this counts no runs and looks up the plain name alone, so
  // conditions and errors for a certain run do not apply here.
  record(call);
  Handle* h = find(handle);
  if (!h) return -1;
  succeed(*h);
  auto error = state().errors.find(name);
  if (error != state().errors.end()) return failWith(*h, error->second.code, error->second.description);
  return 0;
}

}  // namespace

LIBPLIX_API void libplix_init_library(void*) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("init_library");
}

LIBPLIX_API int libplix_create_with_id(libplix_handle* handle, const wchar_t* id) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::wstring text = id ? id : L"";
  record("create_with_id " + toUtf8(text));
#ifdef FAKEDRV_REFUSE_CREATION
  return -2;
#endif
  // The id is checked before the scripted error, so a bad one gives -2 even while creation is
  // scripted to fail. Either way the caller's variable stays as it was.
  if (!validId(text)) return -2;
  // Shares the "create" script with libplix_create, so one script refuses both ways of making a
  // handle.
  if (state().errors.count("create")) return -1;
  auto h = std::make_unique<Handle>();
  h->settings = defaultSettings();
  *handle = h.get();
  liveHandles().insert(h.release());
  return 0;
}

LIBPLIX_API int libplix_change_label(libplix_handle handle, const wchar_t* label) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return scriptedCall(handle, "change_label", "change_label " + toUtf8(label ? label : L""));
}

LIBPLIX_API int libplix_log_write_ex(libplix_handle handle, const wchar_t* tag, int level, const wchar_t* message) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::string line = toUtf8(tag ? tag : L"") + "|" + number(level) + "|" + toUtf8(message ? message : L"");
  record("log_write_ex " + line);
  // As the driver: a line without a tag is refused and leaves the handle's
  // error as it was.
  if (!find(handle) || !tag || !*tag) return -1;
  // Only accepted lines get here; a refused one can be found among the recorded calls alone.
  state().logLines.push_back(line);
  return 0;
}

LIBPLIX_API int libplix_show_properties(libplix_handle handle, int parent_type, void*) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return scriptedCall(handle, "show_properties", "show_properties " + number(parent_type));
}

LIBPLIX_API int libplix_validate_merge_position_support(libplix_handle handle, wchar_t* reason, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("validate_merge_position_support " + number(size));
  if (!find(handle)) return -1;
  // Gives the caller an empty, terminated reason when there is a buffer; the last error is left
  // alone.
  copyText(L"", reason, size);
  return 0;
}

LIBPLIX_API int libplix_error_recommendation(libplix_handle handle, wchar_t* value, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("error_recommendation " + number(size));
  if (!find(handle)) return -1;
  // The result is 1, the room for the terminator of an empty text.
  return copyText(L"", value, size);
}

LIBPLIX_API void libplix_reset_error(libplix_handle handle) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("reset_error");
  if (Handle* h = find(handle)) succeed(*h);
}

LIBPLIX_API int libplix_is_param_available(libplix_handle handle, int param_id) {
  std::lock_guard<std::mutex> lock(state().mutex);
  record("is_param_available " + number(param_id));
  Handle* h = find(handle);
  // Any type counts, and so do values the caller set itself, because inputs and outputs share one
  // map.
  return h && param(*h, param_id) ? 1 : 0;
}

// The non-printable and user parameter lists: the fake keeps them with the
// plain ones, and records which list the call meant.
#define FAKEDRV_PARAM_FAMILY(family)                                                                                 \
  LIBPLIX_API void libplix_set_##family##_param_bool(libplix_handle handle, int param_id, int value) {               \
    setParam(handle, param_id, value != 0, "set_" #family "_param_bool " + number(param_id) + " " + number(value));  \
  }                                                                                                                  \
  LIBPLIX_API void libplix_set_##family##_param_int(libplix_handle handle, int param_id, unsigned int value) {       \
    setParam(handle, param_id, value, "set_" #family "_param_int " + number(param_id) + " " + number(value));        \
  }                                                                                                                  \
  LIBPLIX_API void libplix_set_##family##_param_double(libplix_handle handle, int param_id, double value) {          \
    setParam(handle, param_id, value, "set_" #family "_param_double " + number(param_id) + " " + decimal(value));    \
  }                                                                                                                  \
  LIBPLIX_API void libplix_set_##family##_param_str(libplix_handle handle, int param_id, const wchar_t* value) {     \
    std::wstring text = value ? value : L"";                                                                         \
    setParam(handle, param_id, text, "set_" #family "_param_str " + number(param_id) + " " + toUtf8(text));          \
  }                                                                                                                  \
  LIBPLIX_API void libplix_set_##family##_param_datetime(libplix_handle handle, int param_id, int year, int month,   \
                                                         int day, int hour, int minute, int second) {                \
    setParam(handle, param_id, DateTime{year, month, day, hour, minute, second},                                     \
             "set_" #family "_param_datetime " + number(param_id) + " " + number(year) + " " + number(month) + " " + \
                 number(day) + " " + number(hour) + " " + number(minute) + " " + number(second));                    \
  }                                                                                                                  \
  LIBPLIX_API void libplix_set_##family##_param_bytearray(libplix_handle handle, int param_id,                       \
                                                          const unsigned char* value, int size) {                    \
    std::vector<unsigned char> bytes;                                                                                \
    if (value && size > 0) bytes.assign(value, value + size);                                                        \
    setParam(handle, param_id, bytes, "set_" #family "_param_bytearray " + number(param_id) + " " + number(size));   \
  }
// Each use makes six setters, from libplix_set_non_printable_param_bool to the bytearray one. All
// of them write to the map of the plain setters, so the last write to an id wins whichever list it
// was meant for, and the recorded name is what tells them apart.
FAKEDRV_PARAM_FAMILY(non_printable)
FAKEDRV_PARAM_FAMILY(user)
#undef FAKEDRV_PARAM_FAMILY
