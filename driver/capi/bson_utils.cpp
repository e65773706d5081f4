#include "driver/capi/bson_utils.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/encodings.h"

namespace Plix10::Utils::BsonUtils {
namespace {

const char* const kInvalid = "<invalid bson>";

bool isPasswordElement(const bson_iter_t* element) {
  bson_iter_t member;
  if (!bson_iter_recurse(element, &member)) return false;
  return bson_iter_find(&member, "n") && BSON_ITER_HOLDS_INT32(&member) &&
         bson_iter_int32(&member) == LIBPLIX_PARAM_USER_PASSWORD;
}

// A copy of the element document with "v" as an empty text.
void appendMasked(bson_t* array, const bson_iter_t* element) {
  bson_t copy;
  bson_append_document_begin(array, bson_iter_key(element), static_cast<int>(bson_iter_key_len(element)), &copy);
  bson_iter_t member;
  if (bson_iter_recurse(element, &member)) {
    while (bson_iter_next(&member)) {
      if (std::string(bson_iter_key(&member)) == "v") {
        bson_append_utf8(&copy, "v", 1, "", 0);
      } else {
        bson_append_iter(&copy, nullptr, 0, &member);
      }
    }
  }
  bson_append_document_end(array, &copy);
}

// The document with every parameter element of the password masked.
void maskedCopy(const bson_t* document, bson_t* out) {
  bson_iter_t top;
  if (!bson_iter_init(&top, document)) return;
  while (bson_iter_next(&top)) {
    if (std::string(bson_iter_key(&top)) != "p" || !BSON_ITER_HOLDS_ARRAY(&top)) {
      bson_append_iter(out, nullptr, 0, &top);
      continue;
    }
    bson_t array;
    bson_append_array_begin(out, "p", 1, &array);
    bson_iter_t element;
    if (bson_iter_recurse(&top, &element)) {
      while (bson_iter_next(&element)) {
        if (BSON_ITER_HOLDS_DOCUMENT(&element) && isPasswordElement(&element)) {
          appendMasked(&array, &element);
        } else {
          bson_append_iter(&array, nullptr, 0, &element);
        }
      }
    }
    bson_append_array_end(out, &array);
  }
}

}  // namespace

std::string bsonToCString(const bson_t* document) {
  if (document == nullptr) return kInvalid;
  bson_t masked;
  bson_init(&masked);
  maskedCopy(document, &masked);
  size_t length = 0;
  char* text = bson_as_relaxed_extended_json(&masked, &length);
  bson_destroy(&masked);
  if (text == nullptr) return kInvalid;
  std::string result(text, length);
  bson_free(text);
  return result;
}

std::wstring bsonToString(const bson_t* document) {
  return Encodings::to_wchar(bsonToCString(document), Encodings::Utf8);
}

std::string bsonToCString(const CmdBuf& bytes) {
  bson_t document;
  size_t offset = 0;
  if (bytes.empty() || !bson_init_static(&document, bytes.constData(), bytes.size()) ||
      !bson_validate(&document, BSON_VALIDATE_NONE, &offset))
    return kInvalid;
  return bsonToCString(&document);
}

std::wstring bsonToString(const CmdBuf& bytes) { return Encodings::to_wchar(bsonToCString(bytes), Encodings::Utf8); }

}  // namespace Plix10::Utils::BsonUtils
