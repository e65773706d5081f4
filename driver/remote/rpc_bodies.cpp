/*
 * Builds and reads the BSON bodies exchanged with the remote-connection server. The builders fill
 * a library document, take its bytes as a CmdBuf and then destroy the document. The readers first
 * pass the body through viewDocument, which has to accept it before a member is read, and then
 * walk its members, checking the type of a value before using it. Failures leave as driver
 * exceptions, with the server's own code and description where the body supplies them.
 */
#include "driver/remote/rpc_bodies.h"

#include <cstring>
#include <memory>

#include <bson/bson.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/reflect_call.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/remote/file_content.h"
#include "driver/remote/rpc_packet.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Utils::CmdBuf;
using Utils::Encodings;

// A document from the library's allocator, destroyed with the scope.
struct NewDocument {
  explicit NewDocument(bson_t* made) : document(made) {}
  ~NewDocument() {
    // The pointer may be null, because the library returns null for JSON it cannot convert.
    if (document) bson_destroy(document);
  }
  // A copy would destroy the same document twice.
  NewDocument(const NewDocument&) = delete;
  NewDocument& operator=(const NewDocument&) = delete;
  bson_t* document;
};

CmdBuf bytesOf(const bson_t* document) { return CmdBuf(bson_get_data(document), document->len); }

// A read-only document over the body's bytes, or false when they are none.
bool viewDocument(const CmdBuf& body, bson_t& document) {
  // The document points into the body's bytes without copying them, so the body must outlive it.
  // The empty check comes first, and the validation walks the structure so that later iteration
  // stays within the buffer.
  size_t offset = 0;
  return !body.empty() && bson_init_static(&document, body.constData(), body.size()) &&
         bson_validate(&document, BSON_VALIDATE_NONE, &offset);
}

// The member must already be known to hold UTF-8. The length comes from the library, so text with
// a NUL inside is not cut there.
std::wstring utf8Member(const bson_iter_t* member) {
  uint32_t length = 0;
  const char* text = bson_iter_utf8(member, &length);
  return Encodings::utf8_to_wstr(std::string(text, length));
}

// Logs the failed step when a line is given, as the exception itself has no description to tell
// the steps apart.
[[noreturn]] void exchangeError(const wchar_t* logLine) {
  if (logLine) Logger::instance().error(FiscalPrinter::TAG, L"%ls", logLine);
  throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_EXCHANGE, L"");
}

}  // namespace

CmdBuf connectData(const Settings& settings) {
  Json::Value json = settings.serializeJson();
  // These keys are taken out before the conversion, so the body sent to the server lacks them.
  for (const char* key : {"RemoteServerAddr", "RemoteServerConnectionTimeout", "LibraryPath"}) json.removeMember(key);
  const std::string text = Utils::JsonUtils::jsonToCStringFast(json);
  bson_error_t error;
  const NewDocument settingsDocument(
      bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()), static_cast<ssize_t>(text.size()), &error));
  if (!settingsDocument.document) throw Utils::Exception(LIBPLIX_ERROR_INVALID_SETTINGS, L"");
  bson_t document = BSON_INITIALIZER;
  BSON_APPEND_UTF8(&document, F_VERSION, ProtocolVersion);
  // The append copies the nested document, which lets settingsDocument free its own at the end of
  // the scope.
  BSON_APPEND_DOCUMENT(&document, F_SETTINGS, settingsDocument.document);
  CmdBuf bytes = bytesOf(&document);
  bson_destroy(&document);
  return bytes;
}

CmdBuf mappingQuery(const std::wstring& key) {
  const std::string text = Encodings::wstr_to_utf8(key);
  bson_t document = BSON_INITIALIZER;
  // The -1 lets the library measure the key name itself, while the value's length is passed
  // explicitly.
  bson_append_utf8(&document, F_MAPPING_KEY, -1, text.data(), static_cast<int>(text.size()));
  CmdBuf bytes = bytesOf(&document);
  bson_destroy(&document);
  return bytes;
}

CmdBuf requestData(const std::string& method, const Utils::Properties& in, const Utils::Properties& user,
                   bool download) {
  Utils::Properties all(in);  // a view: owns nothing
  // User properties follow the inputs: three inputs and two user values give five entries in that
  // order.
  all.values.insert(all.values.end(), user.values.begin(), user.values.end());
  bson_t document = BSON_INITIALIZER;
  // Serializing or reading the file may throw, and the library's document has no destructor, so
  // the handler frees it before passing the exception on.
  try {
    bson_append_utf8(&document, "m", 1, method.data(), static_cast<int>(method.size()));
    BSON_APPEND_BOOL(&document, "w", download);
    Utils::Reflect::serializeMethodProperties(&document, all, true, true);
    // The name is looked up among the inputs only, so one among the user properties opens no file.
    // For a download nothing is read, because the content then comes back in the reply.
    const Utils::Property* file = in.get(LIBPLIX_PARAM_FILENAME);
    if (!download && file) {
      // A file that is missing or empty goes without a word: the server's
      // operation reports what it makes of the missing content.
      const auto content = readFileContent(file->asString());
      if (content && !content->empty())
        bson_append_binary(&document, "f", 1, BSON_SUBTYPE_BINARY, content->constData(), content->size());
    }
  } catch (...) {
    bson_destroy(&document);
    throw;
  }
  CmdBuf bytes = bytesOf(&document);
  bson_destroy(&document);
  return bytes;
}

void readResponse(const CmdBuf& body, Utils::Properties& out, bool download, const std::wstring* downloadPath) {
  bson_t document;
  if (!viewDocument(body, document))
    throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"Не удалось разобрать сообщение от сервера");
  bson_iter_t top;
  if (!bson_iter_init(&top, &document)) throw Utils::Exception(LIBPLIX_ERROR_UNKNOWN, L"");
  // Starting at -1 makes a reply without an integer code an unknown error; success needs an
  // explicit 0.
  int code = -1;
  std::wstring description;
  bool fileLost = false;
  while (bson_iter_next(&top)) {
    const char* key = bson_iter_key(&top);
    if (std::strcmp(key, "p") == 0 && BSON_ITER_HOLDS_ARRAY(&top)) {
      bson_iter_t elements;
      // Outputs are stored as they are met, so they can be filled even when the call then ends in
      // an error.
      if (bson_iter_recurse(&top, &elements)) Utils::Reflect::parseMethodProperties(&elements, out);
    } else if (std::strcmp(key, "f") == 0 && download && downloadPath && BSON_ITER_HOLDS_BINARY(&top)) {
      bson_subtype_t subtype;
      uint32_t length = 0;
      const uint8_t* data = nullptr;
      bson_iter_binary(&top, &subtype, &length, &data);
      // A failed write is only remembered here, so that an error code from the server, wherever it
      // stands in the body, takes precedence over it.
      fileLost = !writeFileContent(*downloadPath, data, length);
    } else if (std::strcmp(key, "e") == 0 && BSON_ITER_HOLDS_DOCUMENT(&top)) {
      bson_iter_t member;
      if (!bson_iter_recurse(&top, &member)) continue;
      while (bson_iter_next(&member)) {
        if (std::strcmp(bson_iter_key(&member), "c") == 0 && BSON_ITER_HOLDS_INT32(&member)) {
          code = bson_iter_int32(&member);
        } else if (std::strcmp(bson_iter_key(&member), "d") == 0 && BSON_ITER_HOLDS_UTF8(&member)) {
          description = utf8Member(&member);
        }
      }
    }
  }
  // A code of -3 becomes the unknown error with the server's description, while 12 is thrown as
  // 12.
  if (code < 0) throw Utils::Exception(LIBPLIX_ERROR_UNKNOWN, description);
  if (code != 0) throw Utils::Exception(code, description);
  // The picture the caller asked for is not where the caller will look.
  if (fileLost) throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"");
}

void throwConnectError(const CmdBuf& body) {
  bson_t document;
  if (!viewDocument(body, document)) throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_EXCHANGE, L"");
  int code = 0;
  std::wstring description;
  bson_iter_t error;
  // Goes straight to the error member, as nothing else in a refused connect is used.
  if (bson_iter_init_find(&error, &document, "e") && BSON_ITER_HOLDS_DOCUMENT(&error)) {
    bson_iter_t member;
    if (bson_iter_recurse(&error, &member)) {
      while (bson_iter_next(&member)) {
        if (std::strcmp(bson_iter_key(&member), "c") == 0 && BSON_ITER_HOLDS_INT32(&member)) {
          code = bson_iter_int32(&member);
        } else if (std::strcmp(bson_iter_key(&member), "d") == 0 && BSON_ITER_HOLDS_UTF8(&member)) {
          description = utf8Member(&member);
        }
      }
    }
  }
  throw Utils::Exception(code, description);
}

std::wstring parseMappingData(const CmdBuf& body) {
  bson_t document;
  if (!viewDocument(body, document)) exchangeError(L"Ошибка разбора BSON");
  size_t length = 0;
  // The relaxed form keeps ordinary numbers plain: an int32 of 5 stays 5, where the canonical form
  // would wrap it in an object.
  char* text = bson_as_relaxed_extended_json(&document, &length);
  if (!text) exchangeError(L"Ошибка разбора JSON");
  Json::Value root;
  const bool parsed = Utils::JsonUtils::parseJson(std::string_view(text, length), root);
  // Freed after parsing, which reads the text through a view, and before the checks below, which
  // may throw.
  bson_free(text);
  if (!parsed || !root.isObject()) exchangeError(L"Ошибка разбора JSON");
  if (!root.isMember(F_MAPPING_DATA)) exchangeError(L"Не найдено необходимое поле");
  return Utils::JsonUtils::jsonToStringFast(root[F_MAPPING_DATA]);
}

ServerInfo parseServerInfo(const CmdBuf& body) {
  bson_t document;
  if (!viewDocument(body, document)) throw Utils::Exception(LIBPLIX_ERROR_RCP_SERVER_EXCHANGE, L"");
  ServerInfo info;
  bson_iter_t member;
  if (!bson_iter_init(&member, &document)) return info;
  while (bson_iter_next(&member)) {
    // Members that are not text are skipped, since utf8Member needs text. Unknown keys are
    // ignored, a field that is absent keeps its initial value, and a repeated key leaves its last
    // value.
    if (!BSON_ITER_HOLDS_UTF8(&member)) continue;
    const char* key = bson_iter_key(&member);
    if (std::strcmp(key, F_SERVER_OS) == 0) info.os = utf8Member(&member);
    if (std::strcmp(key, F_SERVER_VERSION) == 0) info.version = utf8Member(&member);
    if (std::strcmp(key, F_SERVER_DRIVER) == 0) info.driver = utf8Member(&member);
  }
  return info;
}

}  // namespace Plix10::FiscalPrinter::Remote
