// The settings tasks carry setting values in their JSON texts: a task that
// writes settings and the answers of reads and writes. A secret setting's
// value (a password) leaves those texts before they are logged.
#pragma once

#include <functional>
#include <string>

namespace Plix10::FiscalPrinter {

// The JSON text with the "value" of every element of a "deviceParameters"
// array (at any depth, so a list of tasks and its results too) emptied when
// the element's numeric "key" is a setting that `isSecret` names. A text
// with nothing to empty, or one that is not JSON, comes back unchanged.
std::wstring maskSecretDeviceParameters(const std::wstring& json, const std::function<bool(int)>& isSecret);

}  // namespace Plix10::FiscalPrinter
