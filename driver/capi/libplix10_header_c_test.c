/* Compiled as C: the public header must be plain C, and a C caller must see
 * the same values and sizes as the C++ side of the driver. */
#include <wchar.h>

#include "driver/capi/libplix10.h"

int plixCapiCEnumSize(void) { return (int)sizeof(libplix_error); }
int plixCapiCParamSize(void) { return (int)sizeof(libplix_param); }

/* A few constants of different families, read from C. */
long plixCapiCValue(int which) {
  switch (which) {
    case 0:
      return LIBPLIX_PARAM_TEXT;
    case 1:
      return LIBPLIX_PARAM_COUNT_ATTEMPTION_FNM_UPDATE_KEYS;
    case 2:
      return LIBPLIX_ERROR_RCP_SERVER_EXCHANGE;
    case 3:
      return LIBPLIX_MCT12_AUTO;
    case 4:
      return LIBPLIX_PORT_BR_921600;
    case 5:
      return LIBPLIX_MODEL_QUEN_AUTO;
    default:
      return -1;
  }
}

const wchar_t* plixCapiCSettingKey(void) { return LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS; }

/* The declarations are usable from C: a pointer to a device operation has the
 * reflection entry's type, and a setter's type matches its documented form. */
typedef int (*plix_c_entry)(libplix_handle);
typedef void (*plix_c_set_bytes)(libplix_handle, int, const unsigned char*, int);
/* Unevaluated: the types are compared without referring to the functions,
 * which the C interface defines elsewhere. */
int plixCapiCDeclarationsTypecheck(void) {
  return _Generic(&libplix_open, plix_c_entry : 1, default : 0) &&
         _Generic(&libplix_set_user_param_bytearray, plix_c_set_bytes : 1, default : 0);
}
