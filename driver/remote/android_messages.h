// The messages of the Android driver service: a request is one compact JSON
// object (keys in ascending order) and a reply the JSON object before the
// first NUL. Replies are read as hostile input: anything that is not the
// expected object is an unreadable reply (error 2).
#pragma once

#include <string>

#include <json/value.h>

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Remote {

// The request object of one operation. The content of an upload's file goes
// in Base64 in place of its name (155 when the file cannot be opened); the
// file-name parameter's text is left in `filePath`.
Json::Value androidRequest(const std::string& method, const Utils::Properties& in, bool download,
                           std::wstring& filePath);
// Compact UTF-8 text without line breaks.
std::string androidText(const Json::Value& message);
// The log form of a message: the password parameter's value (and with
// `hideSettingValue` the setting value) empty, settings passwords inside
// any text empty.
std::wstring androidLogText(const Json::Value& message, bool hideSettingValue);

// Reads a reply: the outputs go to `out` (a download's file to `filePath`),
// then the service's error is thrown. Error 2 for a reply that cannot be
// read; 155 for a downloaded file that cannot be written.
void readAndroidReply(const std::string& text, Utils::Properties& out, bool download, const std::wstring& filePath);

}  // namespace Plix10::FiscalPrinter::Remote
