// Where script texts come from: the handle's uploads, the process-wide
// uploaded library modules, files in the scripts folder and the built-in
// texts. A key that would leave the scripts folder never becomes a file name.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace Plix10::Scripts {

// The file's text read line by line, each line followed by one line feed;
// nullopt when it cannot be opened for reading.
std::optional<std::string> readScriptFile(const std::string& path);
// The folder and the file name joined as path components (an empty folder
// leaves the bare name).
std::string joinScriptPath(const std::string& folder, const std::string& name);
// False for texts holding "/", "\", ".." or a control character: such a key
// is never joined into a file name.
bool isSafeScriptKey(const std::wstring& key);

// The settings script file: driver error 234 "Скрипт не найден" when missing.
std::string readScriptBody(const std::string& folder, const std::string& name);

// Library modules uploaded on any handle, kept for the life of the process.
void uploadLibraryModule(const std::wstring& name, const std::string& text);
// The uploaded text, when there is one and it is not empty.
std::optional<std::string> uploadedLibraryModule(const std::wstring& name);

}  // namespace Plix10::Scripts
