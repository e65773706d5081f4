// The flat functions: each is one export or one host operation of the
// component, with wide names and JSON in place of the host's variants.
// Outside input: every pointer is checked and nothing from the JSON library
// escapes.
#include <algorithm>
#include <cwchar>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <json/json.h>

#include "addin1c/component/addin_memory_manager.h"
#include "addin1c/component/exports.h"
#include "addin1c/component/plix10_1c.h"
#include "addin1c/text_conversions.h"
#include "addin1c/variants.h"

// C linkage keeps the exported names unmangled, so a caller can look them up by their plain text.
#define PLIX1C_FLAT extern "C" PLIX1C_EXPORT

namespace {

using namespace Quen::Component1C;
using FiscalPrinter::addinMemoryManager;

// A cast from void* adjusts nothing, so the pointer has to be the IComponentBase* that
// ClGetClassObject stored, not a pointer to one of its other bases.
IComponentBase* asComponent(void* component) { return static_cast<IComponentBase*>(component); }

// A 16-bit copy of a wide name in the add-in's memory, released on scope exit.
class HostName {
 public:
  // A null name stays a null text rather than becoming an empty one.
  explicit HostName(const wchar_t* name)
      : m_text(name ? Utils::wstrToShortAlloc(&addinMemoryManager(), name, nullptr) : nullptr) {}
  // Goes back to the manager that the constructor allocated from. FreeMemory clears the pointer it
  // is given, here a local copy.
  ~HostName() {
    void* block = m_text;
    addinMemoryManager().FreeMemory(&block);
  }
  // A copy would release the same block a second time.
  HostName(const HostName&) = delete;
  HostName& operator=(const HostName&) = delete;
  const WCHAR_T* get() const { return m_text; }

 private:
  WCHAR_T* m_text;
};

// Makes a text that outlives the call. The returned pointer is good until the same buffer is
// filled again, which is why each exported function that returns a name has a static buffer of its
// own. A null text gives "", not a null pointer.
const wchar_t* keep(std::wstring& buffer, const WCHAR_T* text) {
  buffer = text ? Utils::shortToWstr(text, 0) : std::wstring();
  return buffer.c_str();
}

tVariant fromJson(const Json::Value& element) {
  // Decided by the value's own type: an integral real stays a real.
  if (element.type() == Json::booleanValue) return Utils::setBool(element.asBool());
  if (element.type() == Json::intValue) return Utils::setInt64(element.asInt64());
  // Values above the signed 64-bit maximum, such as 9223372036854775808, do not fit int64Value, so
  // the variant is switched to the unsigned type. Smaller unsigned values go on as signed ones
  // below.
  if (element.type() == Json::uintValue && !element.isInt64()) {
    tVariant v = Utils::setInt64(0);
    v.vt = VTYPE_UI8;
    v.uint64Value = element.asUInt64();
    return v;
  }
  if (element.type() == Json::uintValue) return Utils::setInt64(element.asInt64());
  if (element.type() == Json::realValue) return Utils::setDouble(element.asDouble());
  if (element.type() == Json::stringValue)
    return Utils::setString(&addinMemoryManager(), Utils::utf8ToWstr(element.asString()));
  // JSON null, arrays and objects all end up here.
  return Utils::setPtr(nullptr);
}

// Types that are not listed become {}, which the caller can tell from the null of an empty
// variant.
Json::Value toJson(const tVariant& v) {
  switch (v.vt) {
    case VTYPE_EMPTY:
    case VTYPE_NULL:
      return Json::Value();
    case VTYPE_I2:
      return v.int16Value;
    case VTYPE_I4:
      return v.int32Value;
    case VTYPE_I1:
      return static_cast<int>(v.int8Value);
    case VTYPE_UI1:
      return static_cast<int>(v.uint8Value);
    case VTYPE_UI2:
      return static_cast<int>(v.uint16Value);
    case VTYPE_INT:
      return v.intValue;
    case VTYPE_UI4:
    case VTYPE_UINT:
      return static_cast<Json::UInt>(v.uint32Value);
    case VTYPE_I8:
      return static_cast<Json::Int64>(v.int64Value);
    case VTYPE_UI8:
      return static_cast<Json::UInt64>(v.uint64Value);
    case VTYPE_R4:
      return static_cast<double>(v.floatValue);
    case VTYPE_R8:
      return v.doubleValue;
    case VTYPE_BOOL:
      return v.boolValue;
    case VTYPE_PWSTR:
      return Utils::wstrToUtf8(Utils::shortToWstr(v.pwstrVal, 0));
    default:
      return Json::Value(Json::objectValue);
  }
}

// Text that does not parse, or parses to something other than an array, counts as an empty list.
// So {"a":1} acts like [], and the call goes ahead with empty parameters. The pointer must not be
// null; ClCallAsFunc checks that.
Json::Value parseParameters(const wchar_t* params) {
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string text = Utils::wstrToUtf8(params);
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) || !parsed.isArray())
    return Json::Value(Json::arrayValue);
  return parsed;
}

// Element 0 is the return value and element i + 1 is parameter i as the method left it. Without
// indentation the array stays on one line, which the added newline ends, and non-Latin text is
// written as it is instead of as escapes.
std::string writeResults(const tVariant& result, const std::vector<tVariant>& variants) {
  Json::Value array(Json::arrayValue);
  array.append(toJson(result));
  for (const tVariant& v : variants) array.append(toJson(v));
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, array) + "\n";
}

// Several variants can hold the same pointer, so the set remembers what has been freed and a block
// is released once.
void releaseText(tVariant& v, std::set<void*>& released) {
  if (v.vt != VTYPE_PWSTR || !v.pwstrVal || released.count(v.pwstrVal)) return;
  released.insert(v.pwstrVal);
  void* block = v.pwstrVal;
  addinMemoryManager().FreeMemory(&block);
}

}  // namespace

PLIX1C_FLAT long ClGetClassObject(const wchar_t* name, void** component) {
  if (!name || !component) return 0;
  HostName host(name);
  // The host's slot is used directly, so GetClassObject's rules apply: a filled slot gives 0, an
  // unknown name gives 1 and a null object.
  auto** out = reinterpret_cast<IComponentBase**>(component);
  return GetClassObject(host.get(), out);
}

PLIX1C_FLAT long ClDestroyObject(void** component) {
  if (!component) return -1;
  return DestroyObject(reinterpret_cast<IComponentBase**>(component));
}

PLIX1C_FLAT const wchar_t* ClGetClassNames() {
  static std::wstring buffer;
  return keep(buffer, GetClassNames());
}

PLIX1C_FLAT int ClSetPlatformCapabilities(int capabilities) { return SetPlatformCapabilities(capabilities); }

PLIX1C_FLAT bool ClInit(void* component, void* connection) {
  if (!component) return false;
  IInitDoneBase* init = asComponent(component);
  bool result = init->Init(connection);
  // Done whatever Init answers, so that the texts the component makes later come from the
  // allocator that the flat functions release them with.
  init->setMemManager(&addinMemoryManager());
  return result;
}

PLIX1C_FLAT void ClDone(void* component) {
  if (component) static_cast<IInitDoneBase*>(asComponent(component))->Done();
}

PLIX1C_FLAT long ClGetInfo(void* component) {
  return component ? static_cast<IInitDoneBase*>(asComponent(component))->GetInfo() : 0;
}

PLIX1C_FLAT long ClGetNProps(void* component) {
  return component ? static_cast<ILanguageExtenderBase*>(asComponent(component))->GetNProps() : 0;
}

PLIX1C_FLAT long ClFindProp(void* component, const wchar_t* name) {
  if (!component || !name) return -1;
  HostName host(name);
  return static_cast<ILanguageExtenderBase*>(asComponent(component))->FindProp(host.get());
}

PLIX1C_FLAT const wchar_t* ClGetPropName(void* component, long property, long alias) {
  static std::wstring buffer;
  // A missing component reads as an empty name.
  if (!component) return keep(buffer, nullptr);
  return keep(buffer, static_cast<ILanguageExtenderBase*>(asComponent(component))->GetPropName(property, alias));
}

PLIX1C_FLAT long ClGetNMethods(void* component) {
  return component ? static_cast<ILanguageExtenderBase*>(asComponent(component))->GetNMethods() : 0;
}

PLIX1C_FLAT long ClFindMethod(void* component, const wchar_t* name) {
  if (!component || !name) return -1;
  HostName host(name);
  return static_cast<ILanguageExtenderBase*>(asComponent(component))->FindMethod(host.get());
}

PLIX1C_FLAT const wchar_t* ClGetMethodName(void* component, long method, long alias) {
  static std::wstring buffer;
  if (!component) return keep(buffer, nullptr);
  const WCHAR_T* name = static_cast<ILanguageExtenderBase*>(asComponent(component))->GetMethodName(method, alias);
  // The text has to be copied before its block is released below.
  keep(buffer, name);
  // The component took the name from the add-in's allocator or the C heap;
  // both are the C heap, so the copy goes back there.
  void* block = const_cast<WCHAR_T*>(name);
  addinMemoryManager().FreeMemory(&block);
  return buffer.c_str();
}

PLIX1C_FLAT long ClGetNParams(void* component, long method) {
  // 0 would be a valid count, so a missing component answers -1.
  return component ? static_cast<ILanguageExtenderBase*>(asComponent(component))->GetNParams(method) : -1;
}

PLIX1C_FLAT bool ClHasRetVal(void* component, long method) {
  return component && static_cast<ILanguageExtenderBase*>(asComponent(component))->HasRetVal(method);
}

PLIX1C_FLAT void ClSetLocale(void* component, const wchar_t* locale) {
  if (!component || !locale) return;
  HostName host(locale);
  static_cast<LocaleBase*>(asComponent(component))->SetLocale(host.get());
}

// Runs one method with its parameters taken from a JSON array and writes the return value and all
// parameters back as another. The buffer needs room for PLIX10_1C_RESULT_CHARS characters, the
// most that is copied. It is filled also when the method fails, so success is told by the return
// value alone.
PLIX1C_FLAT bool ClCallAsFunc(void* component, long method, wchar_t* out, const wchar_t* params, long count) {
  if (!component || !out || !params) return false;
  try {
    // A negative count is taken as 0, and the method then gets a null parameter pointer.
    long size = std::max(count, 0L);
    std::vector<tVariant> variants(static_cast<size_t>(size));
    for (tVariant& v : variants) v = tVariant{}, v.vt = VTYPE_EMPTY;
    tVariant result{};
    result.vt = VTYPE_EMPTY;
    Json::Value parsed = parseParameters(params);
    // Stops at the shorter of the two: a count of 3 with "[1]" fills one variant and leaves two
    // empty, and elements beyond the count are ignored.
    for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(size) && i < parsed.size(); ++i)
      variants[i] = fromJson(parsed[i]);
    // The method may replace an input text with a pointer to its own result. This copy keeps the
    // original pointers, which otherwise could no longer be released.
    std::vector<tVariant> given = variants;
    bool called = static_cast<ILanguageExtenderBase*>(asComponent(component))
                      ->CallAsFunc(method, &result, size ? variants.data() : nullptr, size);
    // Has to come before the releases below, since it reads the texts they free.
    std::wstring text = Utils::utf8ToWstr(writeResults(result, variants));
    size_t length = std::min(text.size(), static_cast<size_t>(PLIX10_1C_RESULT_CHARS));
    std::wmemcpy(out, text.data(), length);
    std::set<void*> released;
    releaseText(result, released);
    for (tVariant& v : variants) releaseText(v, released);
    // Inputs that the method left alone are in both lists; the set skips them here.
    for (tVariant& v : given) releaseText(v, released);
    return called;
  } catch (...) {
    // Nothing from the JSON library or an allocation leaves a flat function.
    return false;
  }
}
