// The digests the inventory identifies programs and files by.
#pragma once

#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Nox::SoftStats {

// Lower-case hexadecimal SHA-256 of the file's contents.
Plix10::Services::Result<std::string> CalculateFileHash(const std::string& path);

// Lower-case hexadecimal SHA-256 of the name followed directly by the
// version: the same program gets the same id wherever it was found.
std::string generateSoftwareHash(std::string_view name, std::string_view version);

}  // namespace Nox::SoftStats
