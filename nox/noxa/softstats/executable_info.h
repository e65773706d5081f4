// What the inventory tells about a program's executable: its size, its
// digest and the version its file carries.
#pragma once

#include <memory>

#include "nox/noxa/softstats/software_models.h"
#include "services/platform/error.h"

namespace Nox::SoftStats {

// The file version a program's executable declares. Windows keeps it in a
// version resource; Linux executables carry none.
class FileVersionReader {
 public:
  virtual ~FileVersionReader() = default;
  virtual Plix10::Services::Result<std::string> fileVersion(const std::string& path) const = 0;
};

std::shared_ptr<FileVersionReader> systemFileVersionReader();

// The record of the file at path, taken as written: a quoted path or one
// with an icon index (",0") names no file and gives only Path.
ExecutableInfo GetExecutableInfo(const std::string& path, const FileVersionReader& versions);

}  // namespace Nox::SoftStats
