/*
 * Registers number conversion, sleep and stdio file functions as globals of a Duktape context.
 * FileOpen wraps the stream in a script File object under a hidden property, also when opening
 * failed and the stream is null. The other stream functions fetch it back through
 * getFileDescriptor, and FileClose resets it to null, so later calls on that File return -1 or
 * null instead of touching a closed stream. Helpers that do C++ work are noexcept, which keeps C++
 * exceptions out of the engine.
 */
#include "driver/scripts/utility_globals.h"

#include <chrono>
#include <string>
#include <thread>

#include "driver/scripts/engine_calls.h"
#include "driver/utils/encodings.h"

namespace Plix10::Scripts {

namespace {

// Scripts cannot read or write a hidden symbol.
constexpr const char* kNative = DUK_HIDDEN_SYMBOL("native");

// Every native below reads its arguments first (the engine's TypeError may
// unwind over it), does its C++ work in a helper that hands back plain
// values, and only then talks to the engine again.

duk_ret_t toUInt32(duk_context* context) {
  // The conversion wraps modulo 2^32, so -1 gives 4294967295, and a missing argument (undefined)
  // gives 0. A double holds every 32-bit value exactly.
  duk_push_number(context, static_cast<double>(duk_to_uint32(context, 0)));
  return 1;
}

duk_ret_t toUInt16(duk_context* context) {
  // Wraps modulo 2^16 after converting to a number: 65537 gives 1 and the string '70000' gives
  // 70000 - 65536 = 4464.
  duk_push_number(context, static_cast<double>(duk_to_uint16(context, 0)));
  return 1;
}

void sleepFor(int milliseconds) noexcept {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

duk_ret_t sleepNative(duk_context* context) {
  // Rejects anything but a number with a TypeError, so sleep('5') throws although duk_to_int alone
  // would convert it.
  duk_require_number(context, 0);
  sleepFor(duk_to_int(context, 0));
  return 0;
}

// The path passed through the driver's own text conversion, as the host's C
// functions take it; empty when the conversion failed.
std::string hostPath(const char* path) {
  using Utils::Encodings;
  return Encodings::wstr_to_utf8(Encodings::to_wchar(path, Encodings::Utf8));
}

// An exception from the path conversion ends as null, just like a failed fopen, so a script sees
// the same invalid File in both cases.
FILE* openFile(const char* path, const char* mode) noexcept {
  try {
    return std::fopen(hostPath(path).c_str(), mode);
  } catch (...) {
    return nullptr;
  }
}

int removeFile(const char* path) noexcept {
  try {
    return std::remove(hostPath(path).c_str()) == 0 ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int renameFile(const char* from, const char* to) noexcept {
  try {
    return std::rename(hostPath(from).c_str(), hostPath(to).c_str()) == 0 ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

duk_ret_t fileConstructor(duk_context* context) {
  if (!duk_is_constructor_call(context)) return duk_error(context, DUK_ERR_TYPE_ERROR, "File must be called with new");
  // Only an engine pointer value passes, a null one included; a script's plain null is a
  // TypeError.
  void* stream = duk_require_pointer(context, 0);
  duk_require_string(context, 1);
  duk_push_this(context);
  duk_push_pointer(context, stream);
  // Each put pops its value, which leaves the new object on top; after the next push it is at -2
  // again.
  duk_put_prop_string(context, -2, kNative);
  duk_push_boolean(context, stream != nullptr);
  duk_put_prop_string(context, -2, "isValid");
  duk_dup(context, 1);
  duk_put_prop_string(context, -2, "fileName");
  // With no return value from a constructor call, the engine hands the script the new object
  // itself.
  return 0;
}

duk_ret_t fileOpen(duk_context* context) {
  const char* path = duk_require_string(context, 0);
  const char* mode = duk_require_string(context, 1);
  // path and mode point into engine strings, which stay valid here because both arguments remain
  // on the value stack.
  FILE* stream = openFile(path, mode);
  duk_get_global_string(context, "File");
  duk_push_pointer(context, stream);
  duk_dup(context, 0);
  // Consumes the constructor and its two arguments and leaves the new File on top as the return
  // value.
  duk_new(context, 2);
  return 1;
}

duk_ret_t fileClose(duk_context* context) {
  FILE* stream = getFileDescriptor(context, 0);
  if (!stream) {
    duk_push_int(context, -1);
    return 1;
  }
  // fclose gives up the stream even when it reports an error, so the hidden pointer is cleared
  // below in both cases. A second FileClose then finds null and returns -1.
  const int closed = std::fclose(stream) == 0 ? 0 : -1;
  duk_push_pointer(context, nullptr);
  duk_put_prop_string(context, 0, kNative);
  duk_push_int(context, closed);
  return 1;
}

duk_ret_t fileWrite(duk_context* context) {
  FILE* stream = getFileDescriptor(context, 0);
  duk_size_t size = 0;
  // Runs before the stream is looked at, so a text that is not a string throws a TypeError even on
  // a closed File. The explicit size lets NUL bytes be written too.
  const char* text = duk_require_lstring(context, 1, &size);
  int written = -1;
  // Success is 0, not a byte count; a short write gives -1, and an empty text on an open stream
  // gives 0.
  if (stream) written = std::fwrite(text, 1, size, stream) == size ? 0 : -1;
  duk_push_int(context, written);
  return 1;
}

// 1 with the text pushed, 0 with nothing read, -1 with an error pushed.
int readLine(duk_context* context, FILE* stream) noexcept {
  try {
    std::string line;
    char piece[32];
    // fgets delivers at most 31 characters a round, so longer lines are put together from pieces
    // until a line feed or the end of the file.
    while (std::fgets(piece, sizeof(piece), stream)) {
      line += piece;
      if (!line.empty() && line.back() == '\n') break;
    }
    // A blank line still holds its line feed here and becomes an empty string; only the end of the
    // file or a read error with nothing read gives null.
    if (line.empty()) return 0;
    // Only the line feed goes: a line ending in CR LF keeps its CR.
    if (line.back() == '\n') line.pop_back();
    // An engine error comes back as a value, so line is destroyed normally before pushReadResult
    // throws it.
    return pushTextProtected(context, line) ? 1 : -1;
  } catch (...) {
    return 0;  // the buffer cannot grow
  }
}

int readAll(duk_context* context, FILE* stream) noexcept {
  try {
    // Starts from the beginning whatever FileReadLine has consumed, and clears the error flag so
    // that ferror below speaks only for this pass.
    std::rewind(stream);
    std::string text;
    // An int, because a char could not tell the byte 0xFF from EOF.
    int byte;
    while ((byte = std::fgetc(stream)) != EOF) text += static_cast<char>(byte);
    if (std::ferror(stream)) return 0;
    // A NUL byte ends the script's string.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return pushTextProtected(context, text) ? 1 : -1;
  } catch (...) {
    return 0;
  }
}

duk_ret_t pushReadResult(duk_context* context, int outcome) {
  // Throws the error value left on top of the stack; by now the helper's C++ objects are gone, so
  // unwinding skips no destructor.
  if (outcome < 0) return duk_throw(context);
  if (outcome == 0) duk_push_null(context);
  return 1;
}

duk_ret_t fileReadLine(duk_context* context) {
  FILE* stream = getFileDescriptor(context, 0);
  return pushReadResult(context, stream ? readLine(context, stream) : 0);
}

duk_ret_t fileReadAll(duk_context* context) {
  FILE* stream = getFileDescriptor(context, 0);
  return pushReadResult(context, stream ? readAll(context, stream) : 0);
}

duk_ret_t removeFileNative(duk_context* context) {
  duk_push_int(context, removeFile(duk_require_string(context, 0)));
  return 1;
}

duk_ret_t renameFileNative(duk_context* context) {
  const char* from = duk_require_string(context, 0);
  const char* to = duk_require_string(context, 1);
  duk_push_int(context, renameFile(from, to));
  return 1;
}

// The engine pads missing arguments with undefined up to the given count and drops extra ones, so
// a native can rely on its fixed indexes.
void defineGlobal(duk_context* context, const char* name, duk_c_function native, duk_idx_t arguments) {
  duk_push_c_function(context, native, arguments);
  duk_put_global_string(context, name);
}

}  // namespace

FILE* getFileDescriptor(duk_context* context, duk_idx_t index) {
  // The property lookup below throws on undefined and null, so values that are not objects are
  // turned away first.
  if (!duk_is_object(context, index)) return nullptr;
  duk_get_prop_string(context, index, kNative);
  // Gives null when the property is absent or is not a pointer, so an unrelated object passed as a
  // File acts like a closed one.
  FILE* stream = static_cast<FILE*>(duk_get_pointer(context, -1));
  duk_pop(context);
  return stream;
}

void createUtils(duk_context* context) {
  defineGlobal(context, "ToUInt32", toUInt32, 1);
  defineGlobal(context, "ToUInt16", toUInt16, 1);
  defineGlobal(context, "sleep", sleepNative, 1);
}

void createFileObject(duk_context* context) {
  duk_push_c_function(context, fileConstructor, 2);
  duk_push_object(context);
  // These prototype values are defaults; the constructor gives each File own properties that hide
  // them.
  duk_push_pointer(context, nullptr);
  duk_put_prop_string(context, -2, kNative);
  duk_push_true(context);
  duk_put_prop_string(context, -2, "isValid");
  duk_push_string(context, "");
  duk_put_prop_string(context, -2, "fileName");
  // The prototype object is now on top and the constructor below it, so this links the two and
  // leaves the constructor to be stored as the global.
  duk_put_prop_string(context, -2, "prototype");
  duk_put_global_string(context, "File");
}

void createFileRoutine(duk_context* context) {
  createFileObject(context);
  defineGlobal(context, "FileOpen", fileOpen, 2);
  defineGlobal(context, "FileClose", fileClose, 1);
  defineGlobal(context, "FileWrite", fileWrite, 2);
  defineGlobal(context, "FileReadLine", fileReadLine, 1);
  defineGlobal(context, "FileReadAll", fileReadAll, 1);
  defineGlobal(context, "RemoveFile", removeFileNative, 1);
  defineGlobal(context, "RenameFile", renameFileNative, 2);
}

}  // namespace Plix10::Scripts
