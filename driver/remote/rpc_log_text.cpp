/*
 * Builds the log text of a BSON body, on request with the setting values blanked. The masking
 * works on a copy: top-level elements are carried over one by one, the "p" array is rebuilt, and
 * the elements in it that hold a setting value get an empty "v". The body itself stays as it is,
 * since the same bytes are sent or parsed.
 */
#include "driver/remote/rpc_log_text.h"

#include <cstring>

#include <bson/bson.h>

#include "driver/capi/bson_utils.h"
#include "driver/capi/libplix10.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// Matches an element such as {"n": LIBPLIX_PARAM_SETTING_VALUE, "v": ...}. The number must be
// stored as an int32; an element of another shape is copied unchanged.
bool isSettingValueElement(const bson_iter_t* element) {
  bson_iter_t member;
  if (!BSON_ITER_HOLDS_DOCUMENT(element) || !bson_iter_recurse(element, &member)) return false;
  return bson_iter_find(&member, "n") && BSON_ITER_HOLDS_INT32(&member) &&
         bson_iter_int32(&member) == LIBPLIX_PARAM_SETTING_VALUE;
}

// The element keeps its array key and its other members, so the log still shows that the parameter
// was there. "v" becomes an empty string whatever type it had.
void copyElementWithoutValue(const bson_iter_t* element, bson_t* array) {
  bson_t child;
  bson_iter_t member;
  bson_append_document_begin(array, bson_iter_key(element), static_cast<int>(bson_iter_key_len(element)), &child);
  if (bson_iter_recurse(element, &member)) {
    while (bson_iter_next(&member)) {
      if (std::strcmp(bson_iter_key(&member), "v") == 0) {
        bson_append_utf8(&child, "v", 1, "", 0);
      } else {
        // With a null key, bson_append_iter takes the key from the iterator.
        bson_append_iter(&child, nullptr, 0, &member);
      }
    }
  }
  bson_append_document_end(array, &child);
}

void copyParameters(const bson_iter_t* list, bson_t* out) {
  bson_t array;
  bson_iter_t element;
  bson_append_array_begin(out, "p", 1, &array);
  if (bson_iter_recurse(list, &element)) {
    while (bson_iter_next(&element)) {
      if (isSettingValueElement(&element)) {
        copyElementWithoutValue(&element, &array);
      } else {
        bson_append_iter(&array, nullptr, 0, &element);
      }
    }
  }
  bson_append_array_end(out, &array);
}

}  // namespace

std::wstring bodyLogText(const Utils::CmdBuf& body, bool hideSettingValue) {
  if (!hideSettingValue) return Utils::BsonUtils::bsonToString(body);
  bson_t document;
  size_t offset = 0;
  // bson_init_static borrows the body's bytes instead of copying them, so `document` needs no
  // destroy, while `copy` owns memory and does.
  if (body.empty() || !bson_init_static(&document, body.constData(), body.size()) ||
      !bson_validate(&document, BSON_VALIDATE_NONE, &offset))
    return Utils::BsonUtils::bsonToString(body);
  bson_t copy;
  bson_init(&copy);
  bson_iter_t top;
  if (bson_iter_init(&top, &document)) {
    while (bson_iter_next(&top)) {
      if (std::strcmp(bson_iter_key(&top), "p") == 0 && BSON_ITER_HOLDS_ARRAY(&top)) {
        copyParameters(&top, &copy);
      } else {
        bson_append_iter(&copy, nullptr, 0, &top);
      }
    }
  }
  std::wstring text = Utils::BsonUtils::bsonToString(&copy);
  bson_destroy(&copy);
  return text;
}

}  // namespace Plix10::FiscalPrinter::Remote
