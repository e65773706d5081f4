// The entry of the JSON task layer: libplix_process_json carries out one
// task or an array of tasks, libplix_validate_json only checks them. A
// "methodCall" task runs natively; every other type runs a script on a
// context the handle makes.
#pragma once

#include "driver/frame/json_task_hook.h"
#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Tasks {

inline constexpr int kNoScriptEngine = 6;
inline constexpr const wchar_t* kNoScriptEngineText = L"Не удалось инициализировать скриптовый движок";

void processJson(void* handle, const Utils::Properties& in, Utils::Properties& out);
void validateJson(void* handle, const Utils::Properties& in);

// Binds the layer into the base device; called when the library loads.
void registerJsonTasks();

}  // namespace Plix10::FiscalPrinter::Tasks
