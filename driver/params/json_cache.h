// A small key-value store in a JSON file of the driver's cache folder: values
// that must outlive the process, one JSON object per file. Safe across
// threads and processes; every step is logged under "FiscalPrinter".
#pragma once

#include <string>

#include <json/json.h>

namespace Plix10::Utils {

// The value under `key`, or null when the file, a readable object or the key
// is missing. Never throws for a missing or broken file.
Json::Value getCacheField(const std::wstring& fileName, const std::string& key);

// Stores `value` under `key`, keeping the other members; creates the file,
// and the cache folder (owner only) when it is missing.
// The new text goes to a temporary file that replaces the old one whole, so
// a failed write never loses what the file held. Failures are only logged.
void setCacheField(const std::wstring& fileName, const std::string& key, const Json::Value& value);

}  // namespace Plix10::Utils
