/* The C interface as a C caller meets it: handles, settings, parameters,
 * last errors and their buffer rules, through the shared library only. */
#include <locale.h>
#include <string.h>

#include "check.h"
#include "libplix10.h"

static void lifecycle(void) {
  libplix_handle handle = NULL;
  /* The variable's own address is a recognisable non-null value, so the check after the refused id
     shows that a failed creation leaves the caller's variable untouched. */
  libplix_handle kept = (libplix_handle)&kept;
  CHECK(strcmp(libplix_get_version_string(), "10.10.8.0") == 0);
  CHECK_INT(libplix_create(NULL), -1);
  CHECK_INT(libplix_create_with_id(&kept, L"bad id"), -2);
  CHECK(kept == (libplix_handle)&kept);
  CHECK_INT(libplix_create_with_id(&handle, L"probe-1"), 0);
  CHECK(handle != NULL);
  libplix_destroy(&handle);
  CHECK(handle == NULL);
  /* The first destroy set the variable to null, so this one gets a null handle, and the next gets
     no variable at all. Both must simply return. */
  libplix_destroy(&handle);
  libplix_destroy(NULL);
}

static void bad_handles(void) {
  int foreign = 0;
  libplix_handle gone = NULL;
  wchar_t text[8];
  CHECK_INT(libplix_create(&gone), 0);
  {
    /* The copy keeps the old pointer after destroy has nulled `gone`, so the library is asked
       about a handle it has already released. */
    libplix_handle stale = gone;
    libplix_destroy(&gone);
    CHECK_INT(libplix_beep(stale), -1);
    CHECK_INT(libplix_is_opened(stale), 0);
  }
  CHECK_INT(libplix_beep(NULL), -1);
  CHECK_INT(libplix_beep(&foreign), -1);
  CHECK_INT(libplix_error_code(&foreign), 0);
  CHECK_INT(libplix_error_description(NULL, text, 8), 0);
  CHECK_INT(libplix_is_driver_locked(NULL), -1);
  CHECK_INT(libplix_validate_merge_position_support(NULL, NULL, 0), 0);
  /* Still 0, so nothing was written through the foreign pointer. */
  CHECK_INT(foreign, 0);
}

static void errors_and_buffers(libplix_handle handle) {
  wchar_t text[16];
  wmemset(text, L'#', 16);
  CHECK_INT(libplix_error_code(handle), 0);
  /* The text has 10 characters and the result counts the terminator, hence 11. */
  CHECK_INT(libplix_error_description(handle, text, 16), 11);
  CHECK_WSTR(text, L"Ошибок нет");
  wmemset(text, L'#', 16);
  /* Room for 5 takes four characters and the terminator, yet the result is still the full 11. The
     # left at index 5 shows that the write stopped at the given size. */
  CHECK_INT(libplix_error_description(handle, text, 5), 11);
  CHECK_WSTR(text, L"Ошиб");
  CHECK(text[5] == L'#');
  CHECK_INT(libplix_error_description(handle, NULL, 16), 11);
  CHECK_INT(libplix_error_recommendation(handle, text, 16), 1);

  /* Closed: every operation that needs the register fails with 1. */
  CHECK_INT(libplix_open_shift(handle), -1);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_CONNECTION_DISABLED);
  CHECK_INT(libplix_show_properties(handle, 0, NULL), -1);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_NOT_SUPPORTED);
  libplix_reset_error(handle);
  CHECK_INT(libplix_error_code(handle), 0);
}

static void settings(libplix_handle handle) {
  wchar_t value[64];
  /* Without a buffer the call just reports the size; more than 1 means there is text besides the
     terminator. */
  int size = libplix_get_settings(handle, NULL, 0);
  CHECK(size > 1);
  CHECK_INT(libplix_get_single_setting(handle, LIBPLIX_SETTING_MODEL, value, 64), 4);
  CHECK_WSTR(value, L"500");
  libplix_set_single_setting(handle, LIBPLIX_SETTING_IPPORT, L"6000");
  CHECK_INT(libplix_apply_single_settings(handle), 0);
  CHECK_INT(libplix_get_single_setting(handle, LIBPLIX_SETTING_IPPORT, value, 64), 5);
  CHECK_WSTR(value, L"6000");
  /* This object parses but is refused as settings, while the null pointer below is reported as an
     internal error: two failures a caller can tell apart. */
  CHECK_INT(libplix_set_settings(handle, L"{\"Port\":2}"), -1);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_INVALID_SETTINGS);
  CHECK_INT(libplix_set_settings(handle, NULL), -1);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_INTERNAL);
  CHECK_INT(libplix_is_opened(handle), 0);
}

static void parameters(libplix_handle handle) {
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
  wchar_t text[4];
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Хлеб");
  libplix_set_non_printable_param_int(handle, 65536, 5);
  libplix_set_user_param_bool(handle, 100, 1);
  /* The setter returns nothing, so the null text shows up in the last error alone. The successful
     reset_params that follows sets it back to 0. */
  libplix_set_param_str(handle, 65536, NULL);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_INTERNAL);
  CHECK_INT(libplix_reset_params(handle), 0);
  CHECK_INT(libplix_error_code(handle), 0);
  CHECK_INT(libplix_get_param_int(handle, 70000), 0);
  CHECK_INT(libplix_get_param_str(handle, 70000, text, 4), 0);
  CHECK_INT(libplix_is_param_available(handle, 70000), 0);
  /* An absent date reads as 1970-01-01 00:00:00. The time variables start at -1, so a sum of 0
     shows that they were written. */
  libplix_get_param_datetime(handle, 70000, &year, &month, &day, &hour, &minute, &second);
  CHECK_INT(year * 10000 + month * 100 + day, 19700101);
  CHECK_INT(hour + minute + second, 0);
  /* The operations above emptied the outputs, the mode value a new handle
   * carries included. */
  CHECK_INT(libplix_is_param_available(handle, LIBPLIX_PARAM_MODE), 0);
}

int main(void) {
  libplix_handle handle = NULL;
  setlocale(LC_ALL, "");
  lifecycle();
  bad_handles();
  CHECK_INT(libplix_create(&handle), 0);
  /* Has to come before the first operation, because parameters() later expects this same value to
     be gone. */
  CHECK_INT(libplix_is_param_available(handle, LIBPLIX_PARAM_MODE), 1);
  errors_and_buffers(handle);
  settings(handle);
  parameters(handle);
  CHECK_INT(libplix_log_write(L"Probe", 2, L"C caller line"), 0);
  CHECK_INT(libplix_log_write(L"", 2, L"x"), -1);
  libplix_destroy(&handle);
  return check_report();
}
