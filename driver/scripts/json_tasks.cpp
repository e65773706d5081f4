#include "driver/scripts/json_tasks.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/json_task_hook.h"
#include "driver/params/json_reader.h"
#include "driver/params/property.h"
#include "driver/scripts/method_call.h"
#include "driver/scripts/script_task.h"
#include "driver/scripts/task_errors.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Tasks {
namespace {

// A parameter list that owns its values for the life of the object.
struct OwnedProperties {
  OwnedProperties() = default;
  ~OwnedProperties() { list.reset(); }
  OwnedProperties(const OwnedProperties&) = delete;
  OwnedProperties& operator=(const OwnedProperties&) = delete;
  Utils::Properties list;
};

FiscalPrinterHandle* handleObject(void* handle) { return static_cast<FiscalPrinterHandle*>(handle); }

// The task text in UTF-8, refused unread when it is longer than the driver
// takes.
std::string requestText(const Utils::Property& data) {
  const auto* text = dynamic_cast<const Utils::StringProperty*>(&data);
  const std::wstring copy = text ? std::wstring() : data.asString();
  const std::wstring& wide = text ? text->str() : copy;
  if (wide.size() > kMaxJsonTaskTextLength)
    throw Utils::Exception(kTaskParseError, L"JSON-задание слишком велико (" + std::to_wstring(wide.size()) +
                                                L" символов, допускается не более " +
                                                std::to_wstring(kMaxJsonTaskTextLength) + L")");
  return Utils::Encodings::wstr_to_utf8(wide);
}

// The request: the last task text of the input list, read as JSON. Taken
// whole before the first task clears the input list.
Json::Value readRequest(const Utils::Properties& in) {
  const Utils::Property* data = nullptr;
  for (const Utils::Property* property : in)
    if (property->id() == LIBPLIX_PARAM_JSON_DATA) data = property;
  if (data == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_JSON_DATA);

  Json::Value request;
  std::string errors;
  if (Utils::JsonUtils::readJson(requestText(*data), request, &errors) != Utils::JsonUtils::JsonReadStatus::Parsed)
    throw taskParseError(Utils::Encodings::utf8_to_wstr(errors));
  return request;
}

// One object becomes a list of one; moved, never copied, since a task may
// be megabytes of JSON.
Json::Value asTaskArray(Json::Value request) {
  if (!request.isObject()) return request;
  Json::Value tasks(Json::arrayValue);
  tasks.append(std::move(request));
  return tasks;
}

std::unique_ptr<Task> makeTask(const Json::Value& element, Scripts::Context* context) {
  std::wstring type;
  withFieldErrors([&] { type = requiredString(element, L"type", "type"); });
  if (type == L"methodCall") return std::make_unique<MethodCall>();
  if (context == nullptr) throw Utils::Exception(kNoScriptEngine, kNoScriptEngineText);
  return std::make_unique<ScriptTask>(context);
}

// The document a task makes. It makes it from its first command on, and
// that command may come long before the document opens (the task's checks,
// a leftover cancelled, the storage's format read, the cashier registered).
// A size estimate makes none.
DocumentKind documentOfTask(const Json::Value& element) {
  struct TaskDocument {
    const char* type;
    DocumentKind kind;
  };
  static const TaskDocument kTaskDocuments[] = {
      {"sell", DocumentKind::Receipt},
      {"sellReturn", DocumentKind::Receipt},
      {"buy", DocumentKind::Receipt},
      {"buyReturn", DocumentKind::Receipt},
      {"sellCorrection", DocumentKind::Receipt},
      {"sellReturnCorrection", DocumentKind::Receipt},
      {"buyCorrection", DocumentKind::Receipt},
      {"buyReturnCorrection", DocumentKind::Receipt},
      {"openShift", DocumentKind::ShiftOpening},
      {"closeShift", DocumentKind::ShiftClosing},
      {"reportX", DocumentKind::XReport},
      {"reportOfdExchangeStatus", DocumentKind::FiscalReport},
      {"cashIn", DocumentKind::CashIn},
      {"cashOut", DocumentKind::CashOut},
      {"registration", DocumentKind::Other},
      {"fnChange", DocumentKind::Other},
      {"changeRegistrationParameters", DocumentKind::Other},
      {"closeArchive", DocumentKind::Other},
  };
  if (!element.isObject() || !element["type"].isString()) return DocumentKind::None;
  const Json::Value& checkSize = element["checkSize"];
  if (checkSize.isBool() && checkSize.asBool()) return DocumentKind::None;
  const std::string type = element["type"].asString();
  for (const TaskDocument& task : kTaskDocuments) {
    if (type == task.type) return task.kind;
  }
  return DocumentKind::None;
}

void appendResult(Utils::Properties& results, const Task& task) {
  results.append(std::make_unique<Utils::JsonProperty>(LIBPLIX_PARAM_JSON_DATA, task.result()));
  if (task.isShiftWasOpened())
    results.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_SHIFT_AUTO_OPENED, true));
  if (task.isUserScript()) results.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_IS_USER_SCRIPT, true));
}

// The output list becomes the results so far: the tasks' own outputs go.
void publish(Utils::Properties& out, const Utils::Properties& results) { out = results; }

void runJsonTasks(void* handle, const Utils::Properties& in, Utils::Properties& out, JsonTaskMode mode) {
  if (mode == JsonTaskMode::Validate) {
    validateJson(handle, in);
  } else {
    processJson(handle, in, out);
  }
}

}  // namespace

void processJson(void* handle, const Utils::Properties& in, Utils::Properties& out) {
  Json::Value request = readRequest(in);
  if (!request.isArray() && !request.isObject())
    throw Utils::Exception(kTaskParseError, L"JSON-задание должно иметь вид JSON-объекта");
  Json::Value tasks = asTaskArray(std::move(request));

  FiscalPrinterHandle* live = handleObject(handle);
  // One context serves every task of the request; it may be missing, which
  // matters only when a script task comes. The handle keeps it for its next
  // request, which gets it renewed.
  struct KeptContext {
    FiscalPrinterHandle* handle;
    std::unique_ptr<Scripts::Context> context;
    ~KeptContext() { handle->keepScriptContext(std::move(context)); }
  } kept{live, live->requestScriptContext()};
  Scripts::Context* const context = kept.context.get();
  OwnedProperties results;
  for (Json::Value& element : tasks) {
    const std::unique_ptr<Task> task = makeTask(element, context);
    // A link lost before the task's document opens, its checks included,
    // must not leave the handle's record answering for the previous one.
    const DocumentKind document = documentOfTask(element);
    if (document != DocumentKind::None) live->documentMemo().begin(document);
    // The task's fields are in its JSON; what a script sets it sets itself.
    live->resetInputProperties();
    // The task holds what it needs: its JSON is not kept while it runs.
    withFieldErrors([&] { task->parseReleasing(element, false); });
    try {
      withFieldErrors([&] { task->execute(handle); });
    } catch (const Utils::Exception&) {
      // The caller sees the error and, behind the earlier results, what
      // this task had gathered when it failed.
      appendResult(results.list, *task);
      publish(out, results.list);
      throw;
    }
    appendResult(results.list, *task);
    publish(out, results.list);
  }
}

void validateJson(void* handle, const Utils::Properties& in) {
  Json::Value tasks = asTaskArray(readRequest(in));
  // A value that is neither an object nor an array holds no tasks.
  if (!tasks.isArray()) return;

  FiscalPrinterHandle* live = handleObject(handle);
  for (Json::Value& element : tasks) {
    withFieldErrors([&] { requiredString(element, L"type", "type"); });
    // Every type is checked by its script, "methodCall" too.
    const std::unique_ptr<Scripts::Context> context = live->scriptContext(Scripts::Context::None);
    if (!context) throw Utils::Exception(kNoScriptEngine, kNoScriptEngineText);
    ScriptTask task(context.get());
    live->resetInputProperties();
    withFieldErrors([&] { task.parseReleasing(element, true); });
  }
}

void registerJsonTasks() { setJsonTaskRunner(&runJsonTasks); }

}  // namespace Plix10::FiscalPrinter::Tasks
