// Texts that may carry settings with passwords are written to the log only
// after the password members are emptied.
#pragma once

#include <string>

namespace Plix10::Params {

// The JSON text with the value of every "AccessPassword" and "UserPassword"
// member replaced by an empty string, wherever the member stands. Works on
// the text itself, so a text that is not valid JSON is masked as far as it
// reads like members, and everything else stays byte for byte.
std::wstring maskJsonSecrets(const std::wstring& text);

// Whether a settings key names a password.
bool isSecretSettingKey(const std::wstring& key);

}  // namespace Plix10::Params
