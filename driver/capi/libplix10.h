/* Public C interface of the plix10 cash-register driver. */
#ifndef LIBPLIX10_H
#define LIBPLIX10_H

#ifdef __cplusplus
extern "C" {
#endif

/* Driver error codes (a selection; the full table comes with the C interface). */
enum libplix_error {
  LIBPLIX_OK = 0,
  LIBPLIX_ERROR_INTERNAL = 6,
  LIBPLIX_ERROR_NO_REQUIRED_PARAM = 8,
  LIBPLIX_ERROR_NOT_SUPPORTED = 11,
  LIBPLIX_ERROR_FILE_NOT_FOUND = 155,
  LIBPLIX_ERROR_INVALID_BARCODE_PARAMS = 157,
  LIBPLIX_ERROR_INVALID_GS1 = 405,
  LIBPLIX_ERROR_RECEIPT_PARSE_ERROR = 501
};

typedef enum {
  LIBPLIX_ALIGNMENT_LEFT = 0,
  LIBPLIX_ALIGNMENT_CENTER = 1,
  LIBPLIX_ALIGNMENT_RIGHT = 2
} libplix_alignment;

typedef enum {
  LIBPLIX_TW_NONE = 0,
  LIBPLIX_TW_WORDS = 1,
  LIBPLIX_TW_CHARS = 2
} libplix_text_wrap;

typedef enum {
  LIBPLIX_BT_EAN_8 = 0,
  LIBPLIX_BT_EAN_13 = 1,
  LIBPLIX_BT_UPC_A = 2,
  LIBPLIX_BT_UPC_E = 3,
  LIBPLIX_BT_CODE_39 = 4,
  LIBPLIX_BT_CODE_93 = 5,
  LIBPLIX_BT_CODE_128 = 6,
  LIBPLIX_BT_CODABAR = 7,
  LIBPLIX_BT_ITF = 8,
  LIBPLIX_BT_ITF_14 = 9,
  LIBPLIX_BT_GS1_128 = 10,
  LIBPLIX_BT_QR = 11,
  LIBPLIX_BT_PDF417 = 12,
  LIBPLIX_BT_AZTEC = 13,
  LIBPLIX_BT_CODE_39_EXTENDED = 14
} libplix_barcode_type;

typedef enum {
  LIBPLIX_BC_DEFAULT = 0,
  LIBPLIX_BC_0 = 1,
  LIBPLIX_BC_1 = 2,
  LIBPLIX_BC_2 = 3,
  LIBPLIX_BC_3 = 4,
  LIBPLIX_BC_4 = 5,
  LIBPLIX_BC_5 = 6,
  LIBPLIX_BC_6 = 7,
  LIBPLIX_BC_7 = 8,
  LIBPLIX_BC_8 = 9
} libplix_barcode_correction;

#ifdef __cplusplus
}
#endif

#endif /* LIBPLIX10_H */
