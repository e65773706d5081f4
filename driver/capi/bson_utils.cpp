#include "driver/capi/bson_utils.h"

#include <string_view>

#include "driver/capi/libplix10.h"
#include "driver/params/secret_mask.h"
#include "driver/utils/encodings.h"

namespace Plix10::Utils::BsonUtils {
namespace {

const char* const kInvalid = "<invalid bson>";

// Deeper documents are shown empty: the log form is no place to follow a
// body that nests without end.
constexpr int kMaxLoggedDepth = 64;

bool isPasswordElement(const bson_iter_t* element) {
  bson_iter_t member;
  if (!bson_iter_recurse(element, &member)) return false;
  return bson_iter_find(&member, "n") && BSON_ITER_HOLDS_INT32(&member) &&
         bson_iter_int32(&member) == LIBPLIX_PARAM_USER_PASSWORD;
}

// The text's password members emptied, every other byte kept. Each byte is
// masked as one character: the JSON around a password is ASCII, and a byte
// that is no valid UTF-8 must neither end the text early nor hide what
// follows it from the mask, while a parser reading the bytes goes on.
std::string maskSecretsInBytes(std::string_view text) {
  std::wstring units;
  units.reserve(text.size());
  for (const char byte : text) units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  const std::wstring masked = Params::maskJsonSecrets(units);
  std::string bytes;
  bytes.reserve(masked.size());
  for (const wchar_t unit : masked) bytes.push_back(static_cast<char>(unit));
  return bytes;
}

// Where a member stands: what decides which of its values are secret.
enum class Place {
  Top,                // a member of the body itself
  ParameterList,      // an element of the body's parameter list "p"
  PasswordParameter,  // a member of the element that carries the password
  Inside,             // anywhere else
};

Place placeOfMembers(Place place, const bson_iter_t* container) {
  if (place == Place::Top && std::string(bson_iter_key(container)) == "p" && BSON_ITER_HOLDS_ARRAY(container))
    return Place::ParameterList;
  if (place == Place::ParameterList && BSON_ITER_HOLDS_DOCUMENT(container) && isPasswordElement(container))
    return Place::PasswordParameter;
  return Place::Inside;
}

void copyMembers(const bson_iter_t* container, bson_t* out, Place place, int depth);

// One member with its secrets emptied: the value "v" of the password
// parameter, a member named like a settings password, and the password
// members inside any text (a JSON task, CONNECT settings).
void appendMasked(bson_t* out, const bson_iter_t* member, Place place, int depth) {
  const char* key = bson_iter_key(member);
  const int keyLength = static_cast<int>(bson_iter_key_len(member));
  const std::string name(key, static_cast<size_t>(keyLength));
  if ((place == Place::PasswordParameter && name == "v") || Params::isSecretSettingKey(Encodings::utf8_to_wstr(name))) {
    bson_append_utf8(out, key, keyLength, "", 0);
    return;
  }
  if (BSON_ITER_HOLDS_UTF8(member)) {
    uint32_t length = 0;
    const char* text = bson_iter_utf8(member, &length);
    const std::string masked = maskSecretsInBytes(std::string_view(text, length));
    bson_append_utf8(out, key, keyLength, masked.data(), static_cast<int>(masked.size()));
    return;
  }
  const bool isDocument = BSON_ITER_HOLDS_DOCUMENT(member);
  if (!isDocument && !BSON_ITER_HOLDS_ARRAY(member)) {
    bson_append_iter(out, key, keyLength, member);
    return;
  }
  bson_t child;
  if (isDocument) {
    bson_append_document_begin(out, key, keyLength, &child);
  } else {
    bson_append_array_begin(out, key, keyLength, &child);
  }
  if (depth < kMaxLoggedDepth) copyMembers(member, &child, placeOfMembers(place, member), depth + 1);
  if (isDocument) {
    bson_append_document_end(out, &child);
  } else {
    bson_append_array_end(out, &child);
  }
}

void copyMembers(const bson_iter_t* container, bson_t* out, Place place, int depth) {
  bson_iter_t member;
  if (!bson_iter_recurse(container, &member)) return;
  while (bson_iter_next(&member)) appendMasked(out, &member, place, depth);
}

// The document with every secret emptied.
void maskedCopy(const bson_t* document, bson_t* out) {
  bson_iter_t top;
  if (!bson_iter_init(&top, document)) return;
  while (bson_iter_next(&top)) appendMasked(out, &top, Place::Top, 0);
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
