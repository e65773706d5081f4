/*
 * Decodes a BSON request that names a driver function, runs that function on a handle and encodes
 * the handle's outputs as the answer. callMethod collects the request's members, replays the
 * parameters through the exported setters, calls the entry from the method table and then
 * serialises the output list. A file parameter is replaced by the path of a temporary file that
 * lives as long as the call. Inputs must be set before the entry runs, outputs and file are read
 * after it, and the method's own error is thrown last so that the answer is already filled.
 */
#include "driver/capi/reflect_call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/capi/reflect_methods.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"
#include "driver/platform/os_files.h"
#include "driver/platform/os_utils.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"

namespace Plix10::Utils::Reflect {
namespace {

const wchar_t* const kUnknownMethod = L"Неизвестный метод";
// Lies outside the valid types 0 to 5, so an element without "t" is not mistaken for type 0, the
// integer.
constexpr int kNoType = 255;

// Reflection calls running on this thread: a request may not start another.
thread_local int callDepth = 0;

// Counting in the constructor and destructor keeps callDepth right when callMethod throws. It is 1
// in an outermost call and 2 in a call made from inside it.
struct DepthGuard {
  DepthGuard() { ++callDepth; }
  ~DepthGuard() { --callDepth; }
};

// The request's own input values, destroyed whichever way the call ends.
struct OwnedList {
  Properties list;
  ~OwnedList() { list.reset(); }
};

// One element of "p"; null when the element is not usable. A "v" of another
// BSON type than its "t" names makes the element unusable.
std::unique_ptr<Property> parseElement(bson_iter_t* element, const Properties& list) {
  int type = kNoType;
  int id = -1;
  int subType = 0;
  bool notPrintable = false;
  bool user = false;
  // Members may come in any order, so "v" is kept as a copy of the iterator and decoded only after
  // the loop, when "t" and "s" are known. The copy points into the request's bytes, which must
  // still be there.
  std::optional<bson_iter_t> value;
  while (bson_iter_next(element)) {
    const std::string key(bson_iter_key(element), bson_iter_key_len(element));
    if (key == "t" && BSON_ITER_HOLDS_INT32(element)) {
      type = bson_iter_int32(element);
    } else if (key == "n" && BSON_ITER_HOLDS_INT32(element)) {
      id = bson_iter_int32(element);
    } else if (key == "s" && BSON_ITER_HOLDS_INT32(element)) {
      subType = bson_iter_int32(element);
    } else if (key == "v") {
      value = *element;
    } else if (key == "np" && BSON_ITER_HOLDS_BOOL(element)) {
      notPrintable = bson_iter_bool(element);
    } else if (key == "u" && BSON_ITER_HOLDS_BOOL(element)) {
      user = bson_iter_bool(element);
    }
  }
  // An id below zero, a missing "v" and a type outside 0 to 5 all give null, which
  // parseMethodProperties skips without an error.
  if (id < 0 || !value || type == kNoType || type < 0 || type > 5) return nullptr;
  bson_iter_t* v = &*value;
  const bool printable = !notPrintable;
  switch (type) {
    case Property::TypeInteger:
      if (!BSON_ITER_HOLDS_INT32(v)) return nullptr;
      // BSON has no unsigned 32-bit type, so large values travel as negative ones: 4294967295
      // arrives as -1 and the cast restores it.
      return std::make_unique<IntegerProperty>(id, static_cast<uint32_t>(bson_iter_int32(v)), printable, user);
    case Property::TypeDouble:
      if (!BSON_ITER_HOLDS_DOUBLE(v)) return nullptr;
      return std::make_unique<DoubleProperty>(id, bson_iter_double(v), printable, user);
    case Property::TypeBool:
      if (!BSON_ITER_HOLDS_BOOL(v)) return nullptr;
      return std::make_unique<BoolProperty>(id, bson_iter_bool(v), printable, user);
    case Property::TypeString: {
      if (!BSON_ITER_HOLDS_UTF8(v)) return nullptr;
      uint32_t length = 0;
      const char* text = bson_iter_utf8(v, &length);
      return std::make_unique<StringProperty>(id, Encodings::to_wchar(std::string(text, length), Encodings::Utf8),
                                              printable, user);
    }
    case Property::TypeArray: {
      if (!BSON_ITER_HOLDS_BINARY(v)) return nullptr;
      bson_subtype_t binaryType;
      uint32_t length = 0;
      const uint8_t* bytes = nullptr;
      bson_iter_binary(v, &binaryType, &length, &bytes);
      std::unique_ptr<Property> made = makeArrayProperty(subType, id, CmdBuf(bytes, length), printable, user);
      // makeArrayProperty returns null for an unknown sub-type. That is an error for a new id, but
      // when the list already holds the id the null is passed on and the element is skipped.
      if (!made && !list.isExists(id)) throw Exception(11, L"Неподдерживаемый тип параметра в ответе");
      return made;
    }
    default: {  // date-time, in seconds
      if (!BSON_ITER_HOLDS_DATE_TIME(v)) return nullptr;
      // The number is taken as seconds, although BSON defines its date-time in milliseconds;
      // serializeMethodProperties writes it the same way.
      const int64_t seconds = bson_iter_date_time(v);
      // Times past the 32-bit range are held at its end: 3000000000 becomes 2147483647. The double
      // cast keeps negative times such as -1 intact.
      const time_t stored = seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(static_cast<uint32_t>(seconds));
      return std::make_unique<DateTimeProperty>(id, stored, printable, user);
    }
  }
}

// The per-call file that travels with a request. It lives in a folder only
// the driver's user can enter, is made exclusively (never through a link
// someone left there) and is removed when the call ends.
class TransferFile {
 public:
  ~TransferFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }

  // Makes the file with `bytes`; error 6 when no safe place can be had.
  void create(const CmdBuf& bytes) {
    if (!path_.empty()) {  // a second file parameter shares the same file
      writeAll(bytes);
      return;
    }
    const std::string folder = secureFolder();
    const std::string path = folder + "/" + StringUtils::format("remote-file-%ld", OSUtils::getCurrentTID());
    // O_EXCL below fails if the name is taken, so the old entry has to go first. unlink removes a
    // link itself and not what it points to.
    unlink(path.c_str());  // a leftover of an ended call of this thread
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Exception(6, L"");
    // Set only once the exclusive open has succeeded, so after a failed create the destructor has
    // nothing to remove and read() returns nothing.
    path_ = path;
    // The descriptor is only proof that the file was made. writeAll opens the path again with
    // O_TRUNC, which lets the first and a repeated file parameter share one routine.
    close(fd);
    writeAll(bytes);
  }

  // The whole content, or nothing when the file cannot be read.
  std::optional<CmdBuf> read() const {
    // No file parameter was in the request, so callMethod leaves "f" out even if the caller asked
    // for it.
    if (path_.empty()) return std::nullopt;
    const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    CmdBuf content;
    uint8_t chunk[2048];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) content.append(chunk, static_cast<size_t>(got));
    close(fd);
    return content;
  }

 private:
  void writeAll(const CmdBuf& bytes) const {
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw Exception(6, L"");
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = write(fd, bytes.constData() + done, bytes.size() - done);
      // A write interrupted by a signal before any byte moved is tried again; a short write just
      // advances `done`, and the loop continues from there.
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    close(fd);
  }

  // "remote-files" in the cache folder, mode 0700, owned by this user, a real
  // folder and no link.
  static std::string secureFolder() {
    const std::string folder = (OSUtils::cacheDirectory() / Path(std::string("remote-files"))).text();
    OSUtils::makeFolders(folder);  // the cache folder may not exist yet
    struct stat status;
    // lstat looks at the entry itself, so a link to a folder is not taken for a folder. The owner
    // is compared with the effective user, the one the file will be created as.
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
      throw Exception(6, L"");
    // A folder that already existed may be open to others. Mode 0755, for example, leaves 055
    // under the mask and is narrowed to 0700; if that fails, no file is made in it.
    if ((status.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) throw Exception(6, L"");
    return folder;
  }

  std::string path_;
};

// Hands one request value to the handle through the exported setter of its
// kind and flags.
void setOnHandle(libplix_handle handle, const Property& value, const std::wstring* path) {
  const int id = value.id();
  const bool np = !value.isPrintable();
  // There is no setter for a value that is both user and non-printable. With both flags set,
  // non-printable wins and the value goes to the input list.
  const bool user = !np && value.isUser();
#define PLIX_SET(kind, ...)                                            \
  do {                                                                 \
    if (np) {                                                          \
      libplix_set_non_printable_param_##kind(handle, id, __VA_ARGS__); \
    } else if (user) {                                                 \
      libplix_set_user_param_##kind(handle, id, __VA_ARGS__);          \
    } else {                                                           \
      libplix_set_param_##kind(handle, id, __VA_ARGS__);               \
    }                                                                  \
  } while (false)
  // A path overrides the value's own type and content, so the file parameter reaches the handle as
  // a string even if the request sent an integer.
  if (path != nullptr) {
    PLIX_SET(str, path->c_str());
    return;
  }
  switch (value.type()) {
    case Property::TypeInteger:
      PLIX_SET(int, value.asInteger());
      break;
    case Property::TypeDouble:
      PLIX_SET(double, value.asDouble());
      break;
    case Property::TypeBool:
      PLIX_SET(bool, value.asBool() ? 1 : 0);
      break;
    case Property::TypeString: {
      // The local keeps the text alive while the setter reads the pointer from c_str().
      const std::wstring text = value.asString();
      PLIX_SET(str, text.c_str());
      break;
    }
    case Property::TypeArray: {
      const CmdBuf bytes = value.asArray();
      PLIX_SET(bytearray, bytes.constData(), static_cast<int>(bytes.size()));
      break;
    }
    case Property::TypeDateTime: {
      // The setter accepts only calendar fields, so the seconds are split here and put together
      // again by the setter. Year and month are shifted to the 1900-free, 1-based form it expects.
      const struct tm fields = TimeUtils::timeToTm(value.asTime_t());
      PLIX_SET(datetime, fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
               fields.tm_sec);
      break;
    }
    default:
      break;
  }
#undef PLIX_SET
}

}  // namespace

// Chooses the value class by sub-type. Null for any other number is not an error at this level;
// parseElement decides whether to fail or skip.
std::unique_ptr<Property> makeArrayProperty(int subType, int id, const CmdBuf& bytes, bool printable, bool user) {
  switch (subType) {
    case 0:
      return std::make_unique<ArrayProperty>(id, bytes, printable, user);
    case 1:
      return std::make_unique<FNArrayProperty>(id, bytes, printable, user);
    case 2:
      return std::make_unique<Quen2FNArrayProperty>(id, bytes, printable, user);
    case 3:
      return std::make_unique<VLNProperty>(id, bytes, printable, user);
    case 4:
      return std::make_unique<MACProperty>(id, bytes, printable, user);
    case 5:
      return std::make_unique<ScriptResultProperty>(id, bytes, printable, user);
    case 6:
      return std::make_unique<CommandResultProperty>(id, bytes, printable, user);
    default:
      return nullptr;
  }
}

void serializeMethodProperties(bson_t* document, const Properties& list, bool withUser, bool withNonPrintable) {
  bson_t array;
  bson_append_array_begin(document, "p", 1, &array);
  for (const Property* value : list) {
    bson_t element;
    // Elements get an empty key in place of the usual array index, so a reader has to walk them in
    // order and cannot look one up by position.
    bson_append_document_begin(&array, "", 0, &element);
    BSON_APPEND_INT32(&element, "t", value->type());
    BSON_APPEND_INT32(&element, "s", value->subType());
    BSON_APPEND_INT32(&element, "n", value->id());
    // Requests carry the flags and answers do not. parseElement takes a missing "np" as printable
    // and a missing "u" as not a user value.
    if (withNonPrintable) BSON_APPEND_BOOL(&element, "np", !value->isPrintable());
    if (withUser) BSON_APPEND_BOOL(&element, "u", value->isUser());
    switch (value->type()) {
      case Property::TypeInteger:
        BSON_APPEND_INT32(&element, "v", static_cast<int32_t>(value->asInteger()));
        break;
      case Property::TypeDouble:
        BSON_APPEND_DOUBLE(&element, "v", value->asDouble());
        break;
      case Property::TypeBool:
        BSON_APPEND_BOOL(&element, "v", value->asBool());
        break;
      case Property::TypeString: {
        const std::string text = Encodings::wstr_to_utf8(value->asString());
        // The text ends at its first zero character. Without one, find returns npos and substr
        // keeps the whole text.
        const std::string cut = text.substr(0, text.find('\0'));
        bson_append_utf8(&element, "v", 1, cut.data(), static_cast<int>(cut.size()));
        break;
      }
      case Property::TypeArray: {
        const CmdBuf bytes = value->asArray();
        static const uint8_t kNone = 0;
        // An empty buffer may have no data pointer, so the address of a dummy byte is passed
        // instead; with length 0 that byte is never written.
        bson_append_binary(&element, "v", 1, BSON_SUBTYPE_BINARY, bytes.empty() ? &kNone : bytes.constData(),
                           bytes.size());
        break;
      }
      case Property::TypeDateTime:
        BSON_APPEND_DATE_TIME(&element, "v", static_cast<int64_t>(value->asTime_t()));
        break;
      default:
        break;
    }
    // The element must be closed before the next one is begun, and the array before the document
    // is used again, because the child documents write into the parent's buffer.
    bson_append_document_end(&array, &element);
  }
  bson_append_array_end(document, &array);
}

// Repeated ids are appended, not merged. If an element throws, the values before it stay in the
// list, so the caller still has to release them, which OwnedList does in callMethod.
void parseMethodProperties(bson_iter_t* iterator, Properties& list) {
  while (bson_iter_next(iterator)) {
    if (!BSON_ITER_HOLDS_DOCUMENT(iterator)) continue;
    bson_iter_t element;
    if (!bson_iter_recurse(iterator, &element)) continue;
    if (std::unique_ptr<Property> made = parseElement(&element, list)) list.append(std::move(made));
  }
}

void callMethod(void* handle, const CmdBuf& request, CmdBuf& answer) {
  DepthGuard depth;
  bson_t document;
  size_t errorOffset = 0;
  // bson_init_static makes a view without copying, so `request` must outlive the document and the
  // iterators. The empty case is tested first, and a body such as the three bytes 1, 2, 3 ends in
  // error 5.
  if (request.empty() || !bson_init_static(&document, request.constData(), request.size()) ||
      !bson_validate(&document, BSON_VALIDATE_NONE, &errorOffset))
    throw Exception(5, L"");

  std::string name;
  OwnedList inputs;
  bool wantFile = false;
  CmdBuf fileBytes;
  bson_iter_t top;
  if (!bson_iter_init(&top, &document)) throw Exception(5, L"");
  // Top-level members may come in any order, and unknown or wrongly typed ones are ignored. A
  // repeated "m", "w" or "f" replaces the earlier one, while a repeated "p" adds to the list.
  // Nothing is applied to the handle yet, as "f" may follow "p".
  while (bson_iter_next(&top)) {
    const std::string key(bson_iter_key(&top), bson_iter_key_len(&top));
    if (key == "m" && BSON_ITER_HOLDS_UTF8(&top)) {
      uint32_t length = 0;
      const char* text = bson_iter_utf8(&top, &length);
      name.assign(text, length);
    } else if (key == "p" && (BSON_ITER_HOLDS_ARRAY(&top) || BSON_ITER_HOLDS_DOCUMENT(&top))) {
      bson_iter_t elements;
      if (bson_iter_recurse(&top, &elements)) parseMethodProperties(&elements, inputs.list);
    } else if (key == "w" && BSON_ITER_HOLDS_BOOL(&top)) {
      wantFile = bson_iter_bool(&top);
    } else if (key == "f" && BSON_ITER_HOLDS_BINARY(&top)) {
      bson_subtype_t binaryType;
      uint32_t length = 0;
      const uint8_t* bytes = nullptr;
      bson_iter_binary(&top, &binaryType, &length, &bytes);
      fileBytes.assign(bytes, length);
    }
  }

  // A request that runs the reflection call again would nest without end.
  const Method* method = findMethod(name);
  // `depth` has already counted this call, so more than 1 means another is running on the thread.
  // All refusals happen before the handle or the answer is touched.
  if (method == nullptr || callDepth > 1 || name == "libplix_reflection_call") throw Exception(11, kUnknownMethod);

  // Declared at this level so that the file exists while the method runs and while its content is
  // read back, and is removed on every exit, exceptions included.
  TransferFile file;
  std::wstring widePath;
  for (const Property* value : inputs.list) {
    if (value->id() == LIBPLIX_PARAM_FILENAME) {
      file.create(fileBytes);
      widePath = Encodings::to_wchar(file.path(), Encodings::Utf8);
      setOnHandle(handle, *value, &widePath);
    } else {
      setOnHandle(handle, *value, nullptr);
    }
  }

  // The entry's result is not used; success or failure is read from the handle's error code at the
  // end.
  method->entry(handle);

  auto* live = static_cast<FiscalPrinter::FiscalPrinterHandle*>(handle);
  bson_t reply;
  bson_init(&reply);
  serializeMethodProperties(&reply, live->outputProperties(), false, false);
  if (wantFile) {
    // Read after the method has run, so the answer carries what the method left in the file and
    // not the bytes that came in.
    if (std::optional<CmdBuf> content = file.read()) {
      static const uint8_t kNone = 0;
      bson_append_binary(&reply, "f", 1, BSON_SUBTYPE_BINARY, content->empty() ? &kNone : content->constData(),
                         content->size());
    }
  }
  // The data belongs to `reply`, so it must be copied out before bson_destroy frees it.
  answer.assign(bson_get_data(&reply), reply.len);
  bson_destroy(&reply);

  // Thrown only now, so that a caller who catches the error still finds the method's outputs in
  // `answer`.
  if (live->errorCode() != 0) throw Exception(live->errorCode(), live->errorDescription());
}

}  // namespace Plix10::Utils::Reflect
