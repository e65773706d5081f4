// The fakedrv_ functions with which tests script the fake and read what it saw.
#include "fake_driver_controls.h"

#include <cstdlib>
#include <cstring>

#include "fake_driver_state.h"

using namespace FakeDriver;

namespace {

// Returns the size the whole text needs, terminator included, whether or not it fitted: "beep"
// gives 5, and a buffer of 3 receives "be" and a terminator. A null buffer just asks for the size.
// The cut counts bytes, so it can fall inside a multi-byte character.
int copyUtf8(const std::string& text, char* buffer, int size) {
  if (buffer && size > 0) {
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
  }
  return static_cast<int>(text.size()) + 1;
}

// Outputs are appended, so when one parameter is scripted twice under a key, the later value is
// written last and stays. The type held in the Value decides which getter can read it back. The
// lock is taken here and std::mutex is not recursive, so callers must not hold it.
void addOutput(const char* operation, int param, Value value) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().outputs[operation ? operation : ""].emplace_back(param, std::move(value));
}

// Fills the newest record of the type last passed to fakedrv_add_record, so that call has to come
// first. After a reset the type is -1, and fields added then land in a list that
// libplix_read_next_record does not hand out.
void addRecordField(int param, Value value) {
  std::lock_guard<std::mutex> lock(state().mutex);
  auto& list = state().records[state().lastRecordsType];
  if (list.empty()) list.emplace_back();
  list.back().emplace_back(param, std::move(value));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void fakedrv_reset(void) {
  std::lock_guard<std::mutex> lock(state().mutex);
  State& s = state();
  s.calls.clear();
  s.logLines.clear();
  s.errors.clear();
  s.outputs.clear();
  s.jsonResults.clear();
  s.jsonResultsAt.clear();
  // Clearing the run counters, here and in `runs` below, makes the next run number 1 again for
  // scripts aimed at a certain run.
  s.jsonRuns.clear();
  s.mappings.clear();
  s.records.clear();
  s.lastRecordsType = -1;
  s.recordsEnd.clear();
  s.errorsAt.clear();
  s.runs.clear();
}

__attribute__((visibility("default"))) int fakedrv_call_count(void) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return static_cast<int>(state().calls.size());
}

__attribute__((visibility("default"))) int fakedrv_call(int index, char* buffer, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // An index out of range gives 0, which cannot be mistaken for a recorded text, since even an
  // empty one returns 1.
  if (index < 0 || static_cast<size_t>(index) >= state().calls.size()) return 0;
  return copyUtf8(state().calls[static_cast<size_t>(index)], buffer, size);
}

__attribute__((visibility("default"))) int fakedrv_count_calls(const char* function) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::string name = function ? function : "";
  int count = 0;
  // The space after the name matters: "open" must count "open" but not "open_drawer", and
  // "set_param_int" must still count a call recorded with its arguments.
  for (const std::string& call : state().calls)
    if (call == name || call.rfind(name + " ", 0) == 0) ++count;
  return count;
}

__attribute__((visibility("default"))) int fakedrv_log_count(void) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return static_cast<int>(state().logLines.size());
}

__attribute__((visibility("default"))) int fakedrv_log_line(int index, char* buffer, int size) {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (index < 0 || static_cast<size_t>(index) >= state().logLines.size()) return 0;
  return copyUtf8(state().logLines[static_cast<size_t>(index)], buffer, size);
}

__attribute__((visibility("default"))) void fakedrv_script_error(const char* operation, int code,
                                                                 const wchar_t* description) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // Scripting the same key again replaces the earlier error. A plain name and the same name with a
  // condition are different keys and stand side by side.
  state().errors[operation ? operation : ""] = ScriptedError{code, description ? description : L""};
}

__attribute__((visibility("default"))) void fakedrv_script_output_bool(const char* operation, int param, int value) {
  // The comparison yields a bool, the type libplix_get_param_bool looks for; kept as a number the
  // value would read as 0 there.
  addOutput(operation, param, value != 0);
}

__attribute__((visibility("default"))) void fakedrv_script_output_int(const char* operation, int param,
                                                                      unsigned int value) {
  addOutput(operation, param, value);
}

__attribute__((visibility("default"))) void fakedrv_script_output_double(const char* operation, int param,
                                                                         double value) {
  addOutput(operation, param, value);
}

__attribute__((visibility("default"))) void fakedrv_script_output_str(const char* operation, int param,
                                                                      const wchar_t* value) {
  // A wstring cannot be built from a null pointer, so null becomes an empty text that is still
  // present as a parameter.
  addOutput(operation, param, std::wstring(value ? value : L""));
}

__attribute__((visibility("default"))) void fakedrv_script_output_bytes(const char* operation, int param,
                                                                        const unsigned char* value, int size) {
  std::vector<unsigned char> bytes;
  // Null or a size of 0 or less scripts an empty array, not an absent parameter.
  if (value && size > 0) bytes.assign(value, value + size);
  addOutput(operation, param, std::move(bytes));
}

__attribute__((visibility("default"))) void fakedrv_script_output_datetime(const char* operation, int param, int year,
                                                                           int month, int day, int hour, int minute,
                                                                           int second) {
  // The order year to second is the one libplix_get_param_datetime unpacks by index.
  addOutput(operation, param, DateTime{year, month, day, hour, minute, second});
}

__attribute__((visibility("default"))) void fakedrv_script_output_text_length(const char* operation, int param,
                                                                              int length) {
  std::wstring text;
  // The digits start over after 9, so a length of 12 gives "012345678901" and a cut text shows
  // where it ended.
  for (int i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(L'0' + i % 10));
  addOutput(operation, param, std::move(text));
}

__attribute__((visibility("default"))) void fakedrv_script_output_bytes_length(const char* operation, int param,
                                                                               int length) {
  std::vector<unsigned char> bytes;
  // The cast wraps at 256, so byte 255 is followed by 0 again.
  for (int i = 0; i < length; ++i) bytes.push_back(static_cast<unsigned char>(i));
  addOutput(operation, param, std::move(bytes));
}

__attribute__((visibility("default"))) void fakedrv_set_json_result(const wchar_t* task_type, const wchar_t* result) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().jsonResults[task_type ? task_type : L""] = result ? result : L"";
}

__attribute__((visibility("default"))) void fakedrv_set_json_result_at(const wchar_t* task_type, int run,
                                                                       const wchar_t* result) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // Several runs of one type can each have an answer, as they are kept by run number under the
  // type.
  state().jsonResultsAt[task_type ? task_type : L""][run] = result ? result : L"";
}

__attribute__((visibility("default"))) void fakedrv_set_mapping(const wchar_t* key, const wchar_t* list) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().mappings[key ? key : L""] = list ? list : L"";
}

__attribute__((visibility("default"))) void fakedrv_add_record(int records_type) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().lastRecordsType = records_type;
  // The record exists from here on, even without fields; reading it then succeeds and sets
  // nothing.
  state().records[records_type].emplace_back();
}

__attribute__((visibility("default"))) void fakedrv_record_int(int param, unsigned int value) {
  addRecordField(param, value);
}

__attribute__((visibility("default"))) void fakedrv_record_str(int param, const wchar_t* value) {
  addRecordField(param, std::wstring(value ? value : L""));
}

__attribute__((visibility("default"))) void fakedrv_record_double(int param, double value) {
  addRecordField(param, value);
}

__attribute__((visibility("default"))) void fakedrv_records_end_with(int records_type, int code,
                                                                     const wchar_t* description) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().recordsEnd[records_type] = ScriptedError{code, description ? description : L""};
}

__attribute__((visibility("default"))) void fakedrv_script_error_at(const char* operation, int run, int code,
                                                                    const wchar_t* description) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // One entry is kept per operation, so scripting run 3 after run 2 leaves just run 3. The lookup
  // uses the plain operation name, so a condition after a colon does not match here.
  state().errorsAt[operation ? operation : ""] = {run, ScriptedError{code, description ? description : L""}};
}

// The library's own getenv: a test sees what the library was started with.
__attribute__((visibility("default"))) const char* fakedrv_getenv(const char* name) {
  // std::getenv must not be given a null name. The result points into the environment and is not
  // the caller's to free.
  return name ? std::getenv(name) : nullptr;
}

}  // extern "C"
