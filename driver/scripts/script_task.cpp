/*
 * Holds a JSON task as its type and serialized text, which the script context checks on parse and
 * runs on execute. One of the parse methods must come first, since execute works only from the
 * stored strings.
 */
#include "driver/scripts/script_task.h"

#include "driver/params/json_utils.h"
#include "driver/scripts/task_errors.h"

namespace Plix10::FiscalPrinter::Tasks {

void ScriptTask::read(const Json::Value& task) {
  type_ = requiredString(task, L"type", "type");
  taskText_ = Utils::JsonUtils::jsonToStringFast(task);
}

void ScriptTask::parse(const Json::Value& task, bool validate) {
  read(task);
  context_->callJsonScriptValidate(type_, taskText_, validate);
}

void ScriptTask::parseReleasing(Json::Value& task, bool validate) {
  read(task);
  // read has already copied the type and the text, so nothing below needs the emptied JSON.
  task = Json::Value();
  context_->callJsonScriptValidate(type_, taskText_, validate);
}

void ScriptTask::execute(void*) {
  bool userScript = false;
  bool shiftOpened = false;
  // The flags are taken also when the script fails: the layer reports them
  // with the failing task's result.
  try {
    context_->callJsonScript(type_, taskText_, result_, userScript, shiftOpened);
  } catch (...) {
    setUserScript(userScript);
    setShiftWasOpened(shiftOpened);
    throw;
  }
  setUserScript(userScript);
  setShiftWasOpened(shiftOpened);
}

}  // namespace Plix10::FiscalPrinter::Tasks
