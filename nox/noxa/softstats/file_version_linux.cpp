// Linux executables carry no version resource: every file's version is
// empty, which the inventory reports as a program without one.
#include "nox/noxa/softstats/executable_info.h"

namespace Nox::SoftStats {
namespace {

class NoVersionResources : public FileVersionReader {
 public:
  Plix10::Services::Result<std::string> fileVersion(const std::string&) const override {
    return Plix10::Services::newError("ошибка получения размера версии файла: no version resources on this system");
  }
};

}  // namespace

std::shared_ptr<FileVersionReader> systemFileVersionReader() { return std::make_shared<NoVersionResources>(); }

}  // namespace Nox::SoftStats
