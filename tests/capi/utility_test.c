/* The utility entry points on a handle that was never opened: they work
 * without a register, through the public header only. */
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "libplix10.h"

/* Shared by the tests below, so parameters and the last error carry over from one to the next
   unless an operation changes them. */
static libplix_handle handle;

static void test_calc_tax(void) {
  /* The sum includes the tax. At 20 percent 100.0 holds 100 * 20 / 120 = 16.67, at 10 percent 100
     * 10 / 110 = 9.09, and 118.0 at 18 percent holds 18.0. */
  struct {
    int type;
    double sum;
    double tax;
  } cases[] = {
      {LIBPLIX_TAX_VAT20, 100.0, 16.67}, {LIBPLIX_TAX_VAT10, 100.0, 9.09}, {LIBPLIX_TAX_VAT18, 118.0, 18.0},
      {LIBPLIX_TAX_VAT20, 0.15, 0.02},   {LIBPLIX_TAX_NO, 100.0, 0.0},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, (unsigned)cases[i].type);
    /* The calculation leaves the tax in the same parameter that held the sum, so the sum is set
       again for each case. */
    libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, cases[i].sum);
    CHECK_INT(libplix_util_calc_tax(handle), 0);
    /* Compared in whole hundredths, since doubles such as 16.67 are not exact. Adding 0.5 before
       the cut rounds to the nearest, which suits amounts that are not negative. */
    CHECK_INT((long long)(libplix_get_param_double(handle, LIBPLIX_PARAM_SUM) * 100 + 0.5),
              (long long)(cases[i].tax * 100 + 0.5));
  }
  /* Without the tax type: error 8 naming the parameter. */
  libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 1.0);
  /* The loop did set a tax type on this handle, so this failure also shows that a finished run
     does not leave its inputs behind for the next one. */
  CHECK_INT(libplix_util_calc_tax(handle), -1);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  {
    wchar_t text[128];
    libplix_error_description(handle, text, 128);
    CHECK_WSTR(text, L"Не найден обязательный параметр (LIBPLIX_PARAM_TAX_TYPE)");
  }
}

static void test_form_tlv(void) {
  unsigned char record[16];
  const unsigned char text[] = {0x3D, 0x04, 0x02, 0x00, 0x61, 0x62};
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER, 1085);
  /* The tag number doubles as the parameter id: 1085 goes into TAG_NUMBER and the tag's text is
     stored under id 1085. */
  libplix_set_param_str(handle, 1085, L"ab");
  CHECK_INT(libplix_util_form_tlv(handle), 0);
  /* The result is the length of the record, 6, and not the 16 bytes of room; the comparison below
     covers just those bytes. */
  CHECK_INT(libplix_get_param_bytearray(handle, LIBPLIX_PARAM_TAG_VALUE, record, 16), 6);
  CHECK(memcmp(record, text, sizeof text) == 0);
}

static void test_tag_info(void) {
  wchar_t name[128];
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAG_NUMBER, 1059);
  CHECK_INT(libplix_util_tag_info(handle), 0);
  libplix_get_param_str(handle, LIBPLIX_PARAM_TAG_NAME, name, 128);
  CHECK_WSTR(name, L"Предмет расчета");
  CHECK_INT(libplix_get_param_int(handle, LIBPLIX_PARAM_TAG_TYPE), 0);
  CHECK_INT(libplix_get_param_bool(handle, LIBPLIX_PARAM_TAG_IS_COMPLEX), 1);
  CHECK_INT(libplix_get_param_bool(handle, LIBPLIX_PARAM_TAG_IS_REPEATABLE), 1);
}

static void test_container_versions(void) {
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, L"/nonexistent/firmware.bin");
  CHECK_INT(libplix_util_container_versions(handle), -1);
  CHECK_INT(libplix_error_code(handle), LIBPLIX_ERROR_FILE_NOT_FOUND);
}

static void test_mapping(void) {
  const wchar_t* keys[] = {L"ComFile", L"ExistedComFiles"};
  size_t i;
  for (i = 0; i < 2; ++i) {
    int size;
    wchar_t* text;
    libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, keys[i]);
    CHECK_INT(libplix_util_mapping(handle), 0);
    /* The first call asks for the size in characters, terminator included, and the second one
       fills a buffer of that size. */
    size = libplix_get_param_str(handle, LIBPLIX_PARAM_MAPPING_VALUE, NULL, 0);
    CHECK(size > 0);
    text = malloc(sizeof(wchar_t) * (size_t)(size > 0 ? size : 1));
    if (text == NULL) return;
    libplix_get_param_str(handle, LIBPLIX_PARAM_MAPPING_VALUE, text, size);
    CHECK(text[0] == L'['); /* a real JSON array on this platform */
    free(text);
  }
}

int main(void) {
  /* Without a handle no test can run, so the program ends with 1 before a check is counted. */
  if (libplix_create(&handle) != 0) return 1;
  CHECK_INT(libplix_is_opened(handle), 0);
  test_calc_tax();
  test_form_tlv();
  test_tag_info();
  test_container_versions();
  test_mapping();
  libplix_destroy(&handle);
  return check_report();
}
