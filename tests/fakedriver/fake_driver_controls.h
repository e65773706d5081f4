/* Controls of the fake driver library: what a test scripts before it drives
 * the library through its public functions, and what it reads afterwards.
 * The fake keeps settings as the driver does, answers each operation with
 * scripted outputs or a scripted error, and records every call. */
#ifndef FAKE_DRIVER_CONTROLS_H
#define FAKE_DRIVER_CONTROLS_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every script, recorded call and log line; handles stay. */
void fakedrv_reset(void);

/* Recorded calls: "<function without prefix>[ <argument>...]". The readers
 * copy UTF-8 text into the buffer and return its length plus one. */
int fakedrv_call_count(void);
int fakedrv_call(int index, char* buffer, int size);
/* How many recorded calls start with that function name. */
int fakedrv_count_calls(const char* function);

/* Lines of libplix_log_write: "<tag>|<level>|<message>". */
int fakedrv_log_count(void);
int fakedrv_log_line(int index, char* buffer, int size);

/* Operation names in the error and output scripts may carry a condition on
 * the handle's integer inputs, "query_data:65587=14" or
 * "query_data:65587=2,65609=1": the script then holds only for runs with
 * those inputs. A condition on a double input compares the number,
 * "util_calc_tax:65568=1,65561=118.5". Outputs of a matching conditional key are set after (and so
 * over) those of the plain name. */

/* Every later call of the operation ("create" and "set_settings" included)
 * fails with that code and text until
 * fakedrv_reset; the operation's outputs are not set. */
void fakedrv_script_error(const char* operation, int code, const wchar_t* description);

/* Values that a successful run of the operation leaves in the handle's
 * output parameters. */
void fakedrv_script_output_bool(const char* operation, int param, int value);
void fakedrv_script_output_int(const char* operation, int param, unsigned int value);
void fakedrv_script_output_double(const char* operation, int param, double value);
void fakedrv_script_output_str(const char* operation, int param, const wchar_t* value);
void fakedrv_script_output_bytes(const char* operation, int param, const unsigned char* value, int size);
void fakedrv_script_output_datetime(const char* operation, int param, int year, int month, int day, int hour,
                                    int minute, int second);
/* A text of `length` characters ("0123456789" repeated), and bytes 0, 1, ...
 * of `length` bytes. */
void fakedrv_script_output_text_length(const char* operation, int param, int length);
void fakedrv_script_output_bytes_length(const char* operation, int param, int length);

/* libplix_process_json answers a task of that "type" with this JSON text in
 * LIBPLIX_PARAM_JSON_DATA; other types get "{}". */
void fakedrv_set_json_result(const wchar_t* task_type, const wchar_t* result);
/* The type "*" answers every task with its text, without reading the task:
 * what a benchmark sets to leave the driver's own work out. */
/* Only the run-th task of that "type" (from 1, counted since fakedrv_reset)
 * gets this answer; the others keep the one above. A check that is not
 * ready twice and then is: runs 1 and 2 here, the ready answer above. */
void fakedrv_set_json_result_at(const wchar_t* task_type, int run, const wchar_t* result);

/* libplix_util_mapping answers LIBPLIX_PARAM_MAPPING_KEY with this list in
 * LIBPLIX_PARAM_MAPPING_VALUE. */
void fakedrv_set_mapping(const wchar_t* key, const wchar_t* list);

/* Records read by libplix_read_next_record after libplix_begin_read_records
 * with that LIBPLIX_PARAM_RECORDS_TYPE; after the last one it fails with 30.
 * fakedrv_add_record starts a record, the field calls fill the last one. */
void fakedrv_add_record(int records_type);
void fakedrv_record_int(int param, unsigned int value);
void fakedrv_record_str(int param, const wchar_t* value);

void fakedrv_record_double(int param, double value);
/* After the last record of that type, read_next_record fails with this code
 * and text instead of 30. */
void fakedrv_records_end_with(int records_type, int code, const wchar_t* description);

/* Only the run-th run (from 1, counted since fakedrv_reset) of the operation
 * fails, with that code and text. */
void fakedrv_script_error_at(const char* operation, int run, int code, const wchar_t* description);

/* The environment variable as the library itself sees it, or NULL. */
const char* fakedrv_getenv(const char* name);

#ifdef __cplusplus
}
#endif

#endif
