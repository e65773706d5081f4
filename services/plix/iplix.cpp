/*
 * Wraps the driver library's C entry points in an object that owns one handle. Creation loads the
 * library, copies its bound table into the object and has the library fill in the handle; later
 * methods check their slot for null, convert UTF-8 to wide text where needed and call through the
 * table. Methods that return an Error take the handle's code and description through lastError
 * when the driver fails, while getters fall back to an empty or zero value if their entry is
 * absent.
 */
#include "services/plix/iplix.h"

#include "services/plix/library_loader.h"
#include "services/plix/wide_text.h"

namespace Plix10::Services::Plix {
namespace {

// Short texts and byte strings cost one call; a longer one a second call
// with a buffer of exactly the size the driver asked for.
constexpr int firstBufferSize = 128;

// The callback gets a buffer and its size and answers the size the text needs, terminator
// included. 127 characters need 128 and fit the first buffer; 128 characters need 129 and cost a
// second call. A zero or negative answer skips the second call, and the zero-filled first buffer
// is converted as it stands.
template <class Read>
std::string readWideText(Read&& read) {
  // One element more than the driver is told of keeps the text terminated
  // whatever the driver writes.
  std::vector<wchar_t> buffer(firstBufferSize + 1, L'\0');
  const int needed = read(buffer.data(), firstBufferSize);
  if (needed > firstBufferSize) {
    buffer.assign(static_cast<std::size_t>(needed) + 1, L'\0');
    read(buffer.data(), needed);
  }
  // Text that cannot be converted becomes the empty text, which a caller cannot tell from a value
  // that is really empty.
  Result<std::string> text = WcharTToString(buffer.data());
  return text ? *text : std::string();
}

// A plain error, not a driver record: without a handle there is no code or description to read.
Result<std::unique_ptr<IPlix>> refuseCreation(const char* text) { return newError(text); }

}  // namespace

Result<std::unique_ptr<IPlix>> IPlix::NewSafe() { return create(""); }

Result<std::unique_ptr<IPlix>> IPlix::NewWithID(const std::string& id) { return createWithID(id, ""); }

Result<std::unique_ptr<IPlix>> IPlix::create(const std::string& path) {
  Result<FunctionTable> table = loadLibrary(path);
  if (!table) return table.error();
  // Creation cannot go on without this entry. Other absent entries do not stop it; they show when
  // their own method is called.
  if (!table->libplix_create) return newError(missingEntryText("libplix_create"));
  // The constructor is private, so std::make_unique cannot reach it. From here on the unique_ptr
  // cleans up: after a refusal the destructor releases the handle only if the library had set one.
  std::unique_ptr<IPlix> object(new IPlix(*table));
  const int result = table->libplix_create(&object->nativePointer_);
  if (result == -2) return refuseCreation("Invalid [id] format");
  if (result != 0) return refuseCreation("Can`t create driver handle");
  return object;
}

// Follows the steps of create. The id is not checked here; the library judges its format and
// answers -2 for one it rejects.
Result<std::unique_ptr<IPlix>> IPlix::createWithID(const std::string& id, const std::string& path) {
  Result<FunctionTable> table = loadLibrary(path);
  if (!table) return table.error();
  if (!table->libplix_create_with_id) return newError(missingEntryText("libplix_create_with_id"));
  std::unique_ptr<IPlix> object(new IPlix(*table));
  const std::wstring wideId = StringToWcharT(id);
  const int result = table->libplix_create_with_id(&object->nativePointer_, wideId.c_str());
  if (result == -2) return refuseCreation("Invalid [id] format");
  if (result != 0) return refuseCreation("Can`t create driver handle");
  return object;
}

IPlix::~IPlix() { Destroy(); }

// Passing the handle's address lets the library null it, so an explicit Destroy followed by the
// destructor releases it once.
void IPlix::Destroy() {
  // The library clears the handle, and ignores a cleared one.
  if (functions_.libplix_destroy && nativePointer_) functions_.libplix_destroy(&nativePointer_);
}

// Takes no handle. The null check is needed because a std::string cannot be built from a null
// pointer.
std::string IPlix::Version() const {
  if (!functions_.libplix_get_version_string) return {};
  const char* text = functions_.libplix_get_version_string();
  return text ? text : "";
}

// Belongs directly after the failed call: the library keeps one last error per handle, and another
// call on it may replace that error.
Services::Error IPlix::lastError() const {
  const int code = ErrorCode();
  return newDriverError(code, ErrorDescription());
}

Services::Error IPlix::SetSettings(const std::string& settings) {
  if (!functions_.libplix_set_settings) return missingEntryError("libplix_set_settings");
  // The converted text is a temporary that lives to the end of the full expression, so its pointer
  // stays valid for the whole call.
  if (functions_.libplix_set_settings(nativePointer_, StringToWcharT(settings).c_str()) != 0) return lastError();
  return {};
}

std::string IPlix::GetSettings() const {
  if (!functions_.libplix_get_settings) return {};
  return readWideText(
      [&](wchar_t* buffer, int size) { return functions_.libplix_get_settings(nativePointer_, buffer, size); });
}

// Has no result to return: without the entry the setting is silently left as it was.
void IPlix::SetSingleSetting(const std::string& key, const std::string& value) {
  if (functions_.libplix_set_single_setting)
    functions_.libplix_set_single_setting(nativePointer_, StringToWcharT(key).c_str(), StringToWcharT(value).c_str());
}

std::string IPlix::GetSingleSetting(const std::string& key) const {
  if (!functions_.libplix_get_single_setting) return {};
  // Converted outside the lambda because readWideText may run that twice.
  const std::wstring wideKey = StringToWcharT(key);
  return readWideText([&](wchar_t* buffer, int size) {
    return functions_.libplix_get_single_setting(nativePointer_, wideKey.c_str(), buffer, size);
  });
}

bool IPlix::IsOpened() const {
  return functions_.libplix_is_opened && functions_.libplix_is_opened(nativePointer_) != 0;
}

int IPlix::ErrorCode() const {
  return functions_.libplix_error_code ? functions_.libplix_error_code(nativePointer_) : 0;
}

std::string IPlix::ErrorDescription() const {
  if (!functions_.libplix_error_description) return {};
  return readWideText(
      [&](wchar_t* buffer, int size) { return functions_.libplix_error_description(nativePointer_, buffer, size); });
}

void IPlix::ResetError() {
  if (functions_.libplix_reset_error) functions_.libplix_reset_error(nativePointer_);
}

bool IPlix::GetParamBool(int id) const {
  return functions_.libplix_get_param_bool && functions_.libplix_get_param_bool(nativePointer_, id) != 0;
}

std::uint32_t IPlix::GetParamInt(int id) const {
  return functions_.libplix_get_param_int ? functions_.libplix_get_param_int(nativePointer_, id) : 0;
}

double IPlix::GetParamDouble(int id) const {
  return functions_.libplix_get_param_double ? functions_.libplix_get_param_double(nativePointer_, id) : 0.0;
}

std::string IPlix::GetParamString(int id) const {
  if (!functions_.libplix_get_param_str) return {};
  return readWideText(
      [&](wchar_t* buffer, int size) { return functions_.libplix_get_param_str(nativePointer_, id, buffer, size); });
}

// Works like readWideText but without a terminator: 128 bytes fit the first call, while 129 take a
// second one with a buffer of exactly 129.
std::vector<std::uint8_t> IPlix::GetParamByteArray(int id) const {
  if (!functions_.libplix_get_param_bytearray) return {};
  std::vector<std::uint8_t> buffer(firstBufferSize, 0);
  int length = functions_.libplix_get_param_bytearray(nativePointer_, id, buffer.data(), firstBufferSize);
  if (length > firstBufferSize) {
    buffer.assign(static_cast<std::size_t>(length), 0);
    functions_.libplix_get_param_bytearray(nativePointer_, id, buffer.data(), length);
  }
  // A failing call answers a negative length: nothing was read.
  buffer.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return buffer;
}

ZonedTime IPlix::GetParamDateTime(int id) const {
  // Zeroed so that an absent entry still hands defined numbers to localTimeFromFields.
  CivilFields fields{};
  if (functions_.libplix_get_param_datetime)
    functions_.libplix_get_param_datetime(nativePointer_, id, &fields[0], &fields[1], &fields[2], &fields[3],
                                          &fields[4], &fields[5]);
  return localTimeFromFields(fields);
}

Services::Error IPlix::LogWrite(const std::string& tag, int level, const std::string& message) {
  // The slot and the export differ in name here: the slot libplix_log_write is bound to
  // libplix_log_write_ex, and the error has to name the export that was looked up.
  if (!functions_.libplix_log_write) return missingEntryError("libplix_log_write_ex");
  if (functions_.libplix_log_write(nativePointer_, StringToWcharT(tag).c_str(), level,
                                   StringToWcharT(message).c_str()) != 0)
    return lastError();
  return {};
}

Services::Error IPlix::ShowProperties(int parentKind, void* parent) {
  if (!functions_.libplix_show_properties) return missingEntryError("libplix_show_properties");
  if (functions_.libplix_show_properties(nativePointer_, parentKind, parent) != 0) return lastError();
  return {};
}

}  // namespace Plix10::Services::Plix
