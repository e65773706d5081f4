// The settings tasks carry setting values in their JSON texts: a task that
// writes settings and the answers of reads and writes, and the method calls
// that write or read one setting by number. A secret setting's value (a
// password) leaves those texts before they are logged.
#pragma once

#include <functional>
#include <string>

namespace Plix10::FiscalPrinter {

// What a masking found besides the values it emptied.
struct SecretSettingsFound {
  // A method call's parameters name a secret setting (by its number): the
  // answer of that call carries the value without the number.
  bool methodCallNamesSecret = false;
};

// The JSON text with the "value" of every element of a "deviceParameters"
// array (at any depth, so a list of tasks and its results too) emptied when
// the element's numeric "key" is a setting that `isSecret` names; likewise
// the setting value (LIBPLIX_PARAM_SETTING_VALUE) of a method call's or a
// method call answer's "params" list whose setting number
// (LIBPLIX_PARAM_SETTING_ID) is secret. With `settingValuesWithoutNumber`,
// a "params" list that holds a setting value but no number loses the value
// too: the answer of a read whose task named a secret setting. A string
// that is itself a JSON text (a task handed on to a nested call, or its
// answer) is masked the same way, at any depth. A text with nothing to
// empty comes back unchanged; one that may hold such values but is not JSON
// (the task reader refuses it) comes back empty, as does a nested one.
std::wstring maskSecretDeviceParameters(const std::wstring& json, const std::function<bool(int)>& isSecret,
                                        bool settingValuesWithoutNumber = false, SecretSettingsFound* found = nullptr);

}  // namespace Plix10::FiscalPrinter
