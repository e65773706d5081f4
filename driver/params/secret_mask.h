// Texts that may carry settings with passwords are written to the log only
// after the password members are emptied.
#pragma once

#include <string>

namespace Plix10::Params {

// The JSON text with the value of every "AccessPassword" and "UserPassword"
// member replaced by an empty string, wherever the member stands (nested
// objects and arrays included) and however its key is spelled: escapes such
// as "\u0041ccessPassword" and any letter case name the same member, since
// parsers read them so. Everything else stays byte for byte.
//
// A text that is not JSON is masked too, as far as it reads like members: a
// quoted password key followed by a colon loses the value after it, whatever
// stands around it; so does a member inside a comment. Should comments nest
// so as to cost more than a pass or two over the text, the rest of the text
// goes instead.
std::wstring maskJsonSecrets(const std::wstring& text);

// Whether a settings key names a password (letter case aside).
bool isSecretSettingKey(const std::wstring& key);

}  // namespace Plix10::Params
